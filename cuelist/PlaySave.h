// The play/save machine: one pattern behind playing a selection, playing through the segment
// list or the cue list, saving the cue list to a file and mailing it. Request the audio of an
// entry, wait for its announcement, route its bytes to a target (the player or the file
// writer), and at its end move on to the next entry or finish. The machine only decides; every
// effect is an action of the attached IPlaySaveOut.
//
// States: IDLE (nothing requested), REQUEST_AUDIO (the remembered entry's audio requested, not
// yet announced), NEW_SELECTION (as REQUEST_AUDIO, but the user chose another entry meanwhile),
// PLAYING, SAVING_TO_FILE and EMAIL_FILE. Play, SaveToFile and EmailFile are taken only in
// IDLE, so playing, saving and mailing exclude each other. Stop leaves every busy state.
//
// An event that arrives while another is being handled (an action ran a message box and its
// loop) is reported with OnErrorReentrancy and then handled all the same.
//
// Window thread only.
#pragma once

#include <string>

#include "cuelist/IPlaySaveIn.h"
#include "cuelist/IPlaySaveOut.h"

namespace kestrune {

class PlaySave : public IPlaySaveIn {
 public:
  enum State : int {
    IDLE = 0,
    REQUEST_AUDIO = 1,
    NEW_SELECTION = 2,
    PLAYING = 3,
    SAVING_TO_FILE = 4,
    EMAIL_FILE = 5,
  };

  PlaySave() = default;
  PlaySave(const PlaySave&) = delete;
  PlaySave& operator=(const PlaySave&) = delete;

  // Attaches the actions, enters IDLE and performs NotifyIdle. Only the first call counts: with
  // an output attached already it returns false and changes nothing. `output` outlives the
  // machine.
  bool Attach(IPlaySaveOut* output);

  bool Select(const CLoggerSegmentEntry& entry, int kind) override;
  bool Play(int kind) override;
  bool SaveToFile(const std::string& path) override;
  bool EmailFile() override;
  bool EmailComplete() override;
  bool Stop() override;
  bool AudioSegmentStart(const AudioSegmentInfo& info) override;
  bool AudioSegmentEnd() override;
  bool NextSegment(const CLoggerSegmentEntry& entry) override;
  bool NextSegmentFinish() override;

  bool IsAttached() const { return output_ != nullptr; }
  int GetState() const { return state_; }
  bool IsIdle() const { return state_ == IDLE; }
  int GetKind() const { return kind_; }
  // The entry the last Select (or NextSegment) carried.
  const CLoggerSegmentEntry& GetEntry() const { return entry_; }
  const std::string& GetSavePath() const { return savePath_; }
  bool IsBusy() const { return busy_; }

  static const char* StateName(int state);

 protected:
  // An event in a state the machine does not know. Does nothing here.
  virtual void OnUnhandledEvent(const char* eventName);
  // Action `actionName` failed (or no output is attached). Does nothing here; the result is
  // not used.
  virtual bool OnError(const char* actionName);
  // Event `eventName` arrived while another was being handled. Does nothing here.
  virtual void OnErrorReentrancy(const char* eventName);
  // Called before the machine enters `newState`.
  virtual void OnStateChange(const char* oldStateName, const char* newStateName);

 private:
  template <typename Row>
  bool Handle(const char* eventName, Row&& row);
  void SetState(int state);
  void Perform(const char* actionName, bool (IPlaySaveOut::*action)());
  template <typename... Args, typename... Values>
  void Perform(const char* actionName, bool (IPlaySaveOut::*action)(Args...), Values&&... values);
  void Report(const char* actionName, bool ok);
  void StartRequest(const CLoggerSegmentEntry& entry);

  int kind_ = kPlaySaveSegmentList;
  CLoggerSegmentEntry entry_;
  // The entry whose audio was requested last: the audio that OpenFileSegment describes, also
  // when the user has selected another line meanwhile.
  CLoggerSegmentEntry requested_;
  std::string savePath_;
  IPlaySaveOut* output_ = nullptr;
  bool busy_ = false;
  int state_ = IDLE;
};

}  // namespace kestrune
