// Shared by the play/save machine and cue list tests: segment entries named by their notes, and
// a recording IPlaySaveOut / IPlaySaveIn / IMessageBoxes that keep every call in one list in
// the order made ("RequestAudioStart(A)", "=>PLAYING" for a state change, "box:CAPTION:TEXT").
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cuelist/IMessageBoxes.h"
#include "cuelist/IPlaySaveIn.h"
#include "cuelist/IPlaySaveOut.h"
#include "cuelist/MyPlaySave.h"
#include "segments/CLoggerSegment.h"

using namespace kestrune;

namespace playsavetest {

// Segments of a minute each; entries named by their notes.
class Entries {
 public:
  const CLoggerSegmentEntry& Make(const std::string& name, uint32_t offsetMs = 0, uint32_t lengthMs = 10000) {
    segments_.push_back(std::make_unique<CLoggerSegment>(int64_t(0), 60000, false));
    entries_.push_back(std::make_unique<CLoggerSegmentEntry>(segments_.back().get(), offsetMs, lengthMs, nullptr));
    entries_.back()->SetNotes(name);
    return *entries_.back();
  }

 private:
  std::vector<std::unique_ptr<CLoggerSegment>> segments_;
  std::vector<std::unique_ptr<CLoggerSegmentEntry>> entries_;
};

using Calls = std::vector<std::string>;

class RecordingOut : public IPlaySaveOut {
 public:
  Calls calls;
  std::set<std::string> failing;  // actions that answer false
  // Runs inside every action, after it was recorded (a box's nested loop, say).
  std::function<void(const std::string& action)> during;

  bool NotifyIdle() override { return Rec("NotifyIdle"); }
  bool NotifyPlay() override { return Rec("NotifyPlay"); }
  bool NotifySave(const std::string& path) override { return Rec("NotifySave", path); }
  bool NotifyEmail() override { return Rec("NotifyEmail"); }
  bool RequestAudioStart(const CLoggerSegmentEntry& entry) override { return Rec("RequestAudioStart", entry.GetNotes()); }
  bool RequestAudioStop() override { return Rec("RequestAudioStop"); }
  bool RequestFirstCueEntry() override { return Rec("RequestFirstCueEntry"); }
  bool RequestNext(int kind) override { return Rec("RequestNext", std::to_string(kind)); }
  bool UpdateEntry(const CLoggerSegmentEntry& entry, int kind) override {
    return Rec("UpdateEntry", entry.GetNotes() + "," + std::to_string(kind));
  }
  bool PlayerStart() override { return Rec("PlayerStart"); }
  bool PlayerStop() override { return Rec("PlayerStop"); }
  bool SendAudioToTarget() override { return Rec("SendAudioToTarget"); }
  bool OpenFileSegment(const CLoggerSegmentEntry& entry, const AudioSegmentInfo& info) override {
    return Rec("OpenFileSegment", entry.GetNotes() + "," + std::to_string(info.startTicks));
  }
  bool CloseFile() override { return Rec("CloseFile"); }
  bool RequestEmailFile() override { return Rec("RequestEmailFile"); }
  bool PlayerFinish() override { return Rec("PlayerFinish"); }
  bool AbortFile() override { return Rec("AbortFile"); }

 private:
  bool Rec(const std::string& name, const std::string& args = {}) {
    calls.push_back(args.empty() ? name : name + "(" + args + ")");
    if (during) during(name);
    return failing.count(name) == 0;
  }
};

class RecordingBoxes : public IMessageBoxes {
 public:
  explicit RecordingBoxes(Calls& calls) : calls_(calls) {}
  void ShowBox(std::string_view text, std::string_view caption) override {
    calls_.push_back("box:" + std::string(caption) + ":" + std::string(text));
  }

 private:
  Calls& calls_;
};

// The player's machine that also records its state changes into the same list.
class RecordingMachine : public MyPlaySave {
 public:
  RecordingMachine(Calls& calls, IMessageBoxes* boxes) : MyPlaySave(boxes), calls_(calls) {}

 protected:
  void OnStateChange(const char*, const char* newStateName) override {
    calls_.push_back(std::string("=>") + newStateName);
  }

 private:
  Calls& calls_;
};

// Records the events a traversal gives the machine.
class RecordingIn : public IPlaySaveIn {
 public:
  explicit RecordingIn(Calls& calls) : calls_(calls) {}
  bool Select(const CLoggerSegmentEntry& entry, int kind) override {
    return Rec("Select(" + entry.GetNotes() + "," + std::to_string(kind) + ")");
  }
  bool Play(int kind) override { return Rec("Play(" + std::to_string(kind) + ")"); }
  bool SaveToFile(const std::string& path) override { return Rec("SaveToFile(" + path + ")"); }
  bool EmailFile() override { return Rec("EmailFile"); }
  bool EmailComplete() override { return Rec("EmailComplete"); }
  bool Stop() override { return Rec("Stop"); }
  bool AudioSegmentStart(const AudioSegmentInfo&) override { return Rec("AudioSegmentStart"); }
  bool AudioSegmentEnd() override { return Rec("AudioSegmentEnd"); }
  bool NextSegment(const CLoggerSegmentEntry& entry) override { return Rec("NextSegment(" + entry.GetNotes() + ")"); }
  bool NextSegmentFinish() override { return Rec("NextSegmentFinish"); }

 private:
  bool Rec(std::string call) {
    calls_.push_back(std::move(call));
    return true;
  }
  Calls& calls_;
};

}  // namespace playsavetest
