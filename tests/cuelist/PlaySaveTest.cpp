// The play/save machine: its whole transition table as (state, event) -> (actions, new state),
// and the rules around it (attaching, failing actions, events inside events, the boxes).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cuelist/MyPlaySave.h"
#include "cuelist/PlaySave.h"
#include "tests/cuelist/PlaySaveRecorder.h"

using namespace kestrune;

namespace {

using namespace playsavetest;

enum class Ev {
  Select,
  Play,
  SaveToFile,
  EmailFile,
  EmailComplete,
  Stop,
  AudioSegmentStart,
  AudioSegmentEnd,
  NextSegment,
  NextSegmentFinish
};

const char* Name(Ev e) {
  switch (e) {
    case Ev::Select: return "Select";
    case Ev::Play: return "Play";
    case Ev::SaveToFile: return "SaveToFile";
    case Ev::EmailFile: return "EmailFile";
    case Ev::EmailComplete: return "EmailComplete";
    case Ev::Stop: return "Stop";
    case Ev::AudioSegmentStart: return "AudioSegmentStart";
    case Ev::AudioSegmentEnd: return "AudioSegmentEnd";
    case Ev::NextSegment: return "NextSegment";
    case Ev::NextSegmentFinish: return "NextSegmentFinish";
  }
  return "?";
}

class Machine {
 public:
  Machine() : boxes(out.calls), machine(out.calls, &boxes) {
    a = &entries.Make("A");
    b = &entries.Make("B");
    s = &entries.Make("S");
    n = &entries.Make("N");
    EXPECT_TRUE(machine.Attach(&out));
    EXPECT_EQ(out.calls, Calls({"=>IDLE", "NotifyIdle"}));
    out.calls.clear();
  }

  // Drives the machine from IDLE into `state`: the remembered entry is A (B in NEW_SELECTION),
  // the kind 0 (1 while saving or mailing), and a save or mail has requested A.
  void Enter(int state) {
    machine.Select(*a, kPlaySaveSegmentList);
    switch (state) {
      case PlaySave::REQUEST_AUDIO: machine.Play(kPlaySaveSegmentList); break;
      case PlaySave::NEW_SELECTION:
        machine.Play(kPlaySaveSegmentList);
        machine.Select(*b, kPlaySaveSegmentList);
        break;
      case PlaySave::PLAYING:
        machine.Play(kPlaySaveSegmentList);
        machine.AudioSegmentStart(Info(1));
        break;
      case PlaySave::SAVING_TO_FILE:
        machine.SaveToFile("saved.ap3");
        machine.NextSegment(*a);
        break;
      case PlaySave::EMAIL_FILE:
        machine.EmailFile();
        machine.NextSegment(*a);
        break;
      default: break;
    }
    EXPECT_EQ(machine.GetState(), state);
    out.calls.clear();
  }

  bool Send(Ev e) {
    switch (e) {
      case Ev::Select: return machine.Select(*s, kPlaySavePanel);
      case Ev::Play: return machine.Play(kPlaySaveCueList);
      case Ev::SaveToFile: return machine.SaveToFile("other.ap3");
      case Ev::EmailFile: return machine.EmailFile();
      case Ev::EmailComplete: return machine.EmailComplete();
      case Ev::Stop: return machine.Stop();
      case Ev::AudioSegmentStart: return machine.AudioSegmentStart(Info(7));
      case Ev::AudioSegmentEnd: return machine.AudioSegmentEnd();
      case Ev::NextSegment: return machine.NextSegment(*n);
      case Ev::NextSegmentFinish: return machine.NextSegmentFinish();
    }
    return false;
  }

  static AudioSegmentInfo Info(int64_t ticks) {
    AudioSegmentInfo info;
    info.startTicks = ticks;
    return info;
  }

  Entries entries;
  const CLoggerSegmentEntry* a;
  const CLoggerSegmentEntry* b;
  const CLoggerSegmentEntry* s;
  const CLoggerSegmentEntry* n;
  RecordingOut out;
  RecordingBoxes boxes;
  RecordingMachine machine;
};

struct Row {
  int state;
  Ev event;
  Calls actions;  // actions and "=>STATE" entries, in order
  int after;
  int kindAfter;
  const char* entryAfter;  // notes of the remembered entry
};

constexpr int IDLE = PlaySave::IDLE;
constexpr int REQ = PlaySave::REQUEST_AUDIO;
constexpr int NEWSEL = PlaySave::NEW_SELECTION;
constexpr int PLAY = PlaySave::PLAYING;
constexpr int SAVE = PlaySave::SAVING_TO_FILE;
constexpr int MAIL = PlaySave::EMAIL_FILE;

const std::vector<Row>& Table() {
  static const std::vector<Row> rows = {
      // IDLE: Play, SaveToFile and EmailFile start a run; Select only remembers.
      {IDLE, Ev::Select, {}, IDLE, 2, "S"},
      {IDLE, Ev::Play, {"=>REQUEST_AUDIO", "NotifyPlay", "RequestAudioStart(A)"}, REQ, 1, "A"},
      {IDLE, Ev::SaveToFile, {"=>SAVING_TO_FILE", "NotifySave(other.ap3)", "RequestFirstCueEntry"}, SAVE, 1, "A"},
      {IDLE, Ev::EmailFile, {"=>EMAIL_FILE", "NotifyEmail", "RequestFirstCueEntry"}, MAIL, 1, "A"},
      {IDLE, Ev::EmailComplete, {}, IDLE, 0, "A"},
      {IDLE, Ev::Stop, {}, IDLE, 0, "A"},
      {IDLE, Ev::AudioSegmentStart, {}, IDLE, 0, "A"},
      {IDLE, Ev::AudioSegmentEnd, {}, IDLE, 0, "A"},
      {IDLE, Ev::NextSegment, {}, IDLE, 0, "A"},
      {IDLE, Ev::NextSegmentFinish, {}, IDLE, 0, "A"},
      // REQUEST_AUDIO.
      {REQ, Ev::Select, {"=>NEW_SELECTION"}, NEWSEL, 2, "S"},
      {REQ, Ev::Play, {}, REQ, 0, "A"},
      {REQ, Ev::SaveToFile, {}, REQ, 0, "A"},
      {REQ, Ev::EmailFile, {}, REQ, 0, "A"},
      {REQ, Ev::EmailComplete, {}, REQ, 0, "A"},
      {REQ, Ev::Stop, {"RequestAudioStop", "=>IDLE", "NotifyIdle"}, IDLE, 0, "A"},
      {REQ, Ev::AudioSegmentStart, {"=>PLAYING", "PlayerStart", "SendAudioToTarget"}, PLAY, 0, "A"},
      {REQ, Ev::AudioSegmentEnd, {}, REQ, 0, "A"},
      {REQ, Ev::NextSegment, {}, REQ, 0, "A"},
      {REQ, Ev::NextSegmentFinish, {}, REQ, 0, "A"},
      // NEW_SELECTION: the old audio's announcement stops it and requests the new entry.
      {NEWSEL, Ev::Select, {}, NEWSEL, 2, "S"},
      {NEWSEL, Ev::Play, {}, NEWSEL, 0, "B"},
      {NEWSEL, Ev::SaveToFile, {}, NEWSEL, 0, "B"},
      {NEWSEL, Ev::EmailFile, {}, NEWSEL, 0, "B"},
      {NEWSEL, Ev::EmailComplete, {}, NEWSEL, 0, "B"},
      // The request in flight is stopped as in REQUEST_AUDIO.
      {NEWSEL, Ev::Stop, {"RequestAudioStop", "=>IDLE", "NotifyIdle"}, IDLE, 0, "B"},
      {NEWSEL, Ev::AudioSegmentStart, {"RequestAudioStop", "=>REQUEST_AUDIO", "NotifyPlay", "RequestAudioStart(B)"}, REQ, 0, "B"},
      {NEWSEL, Ev::AudioSegmentEnd, {}, NEWSEL, 0, "B"},
      {NEWSEL, Ev::NextSegment, {}, NEWSEL, 0, "B"},
      {NEWSEL, Ev::NextSegmentFinish, {}, NEWSEL, 0, "B"},
      // PLAYING.
      {PLAY, Ev::Select,
       {"PlayerStop", "RequestAudioStop", "UpdateEntry(S,2)", "=>REQUEST_AUDIO", "NotifyPlay", "RequestAudioStart(S)"},
       REQ, 2, "S"},
      {PLAY, Ev::Play, {}, PLAY, 0, "A"},
      {PLAY, Ev::SaveToFile, {}, PLAY, 0, "A"},
      {PLAY, Ev::EmailFile, {}, PLAY, 0, "A"},
      {PLAY, Ev::EmailComplete, {}, PLAY, 0, "A"},
      {PLAY, Ev::Stop, {"PlayerStop", "RequestAudioStop", "=>IDLE", "NotifyIdle"}, IDLE, 0, "A"},
      {PLAY, Ev::AudioSegmentStart, {"SendAudioToTarget"}, PLAY, 0, "A"},
      {PLAY, Ev::AudioSegmentEnd, {"RequestNext(0)"}, PLAY, 0, "A"},
      {PLAY, Ev::NextSegment, {"RequestAudioStart(N)"}, PLAY, 0, "N"},
      // A run that ends by itself lets the player play out what it holds.
      {PLAY, Ev::NextSegmentFinish, {"PlayerFinish", "=>IDLE", "NotifyIdle"}, IDLE, 0, "A"},
      // SAVING_TO_FILE: a Select is remembered, but the save keeps going through the cue list.
      {SAVE, Ev::Select, {}, SAVE, 1, "S"},
      {SAVE, Ev::Play, {}, SAVE, 1, "A"},
      {SAVE, Ev::SaveToFile, {}, SAVE, 1, "A"},
      {SAVE, Ev::EmailFile, {}, SAVE, 1, "A"},
      {SAVE, Ev::EmailComplete, {}, SAVE, 1, "A"},
      {SAVE, Ev::Stop, {"RequestAudioStop", "AbortFile", "=>IDLE", "NotifyIdle"}, IDLE, 1, "A"},
      {SAVE, Ev::AudioSegmentStart, {"OpenFileSegment(A,7)"}, SAVE, 1, "A"},
      {SAVE, Ev::AudioSegmentEnd, {"RequestNext(1)"}, SAVE, 1, "A"},
      {SAVE, Ev::NextSegment, {"RequestAudioStart(N)"}, SAVE, 1, "N"},
      {SAVE, Ev::NextSegmentFinish, {"CloseFile", "=>IDLE", "NotifyIdle"}, IDLE, 1, "A"},
      // EMAIL_FILE: after the last entry the file is mailed and the machine waits for the mail.
      {MAIL, Ev::Select, {}, MAIL, 1, "S"},
      {MAIL, Ev::Play, {}, MAIL, 1, "A"},
      {MAIL, Ev::SaveToFile, {}, MAIL, 1, "A"},
      {MAIL, Ev::EmailFile, {}, MAIL, 1, "A"},
      {MAIL, Ev::EmailComplete, {"=>IDLE", "NotifyIdle"}, IDLE, 1, "A"},
      {MAIL, Ev::Stop, {"RequestAudioStop", "AbortFile", "=>IDLE", "NotifyIdle"}, IDLE, 1, "A"},
      {MAIL, Ev::AudioSegmentStart, {"OpenFileSegment(A,7)"}, MAIL, 1, "A"},
      {MAIL, Ev::AudioSegmentEnd, {"RequestNext(1)"}, MAIL, 1, "A"},
      {MAIL, Ev::NextSegment, {"RequestAudioStart(N)"}, MAIL, 1, "N"},
      {MAIL, Ev::NextSegmentFinish, {"CloseFile", "RequestEmailFile"}, MAIL, 1, "A"},
  };
  return rows;
}

TEST(PlaySaveTest, TransitionTable) {
  ASSERT_EQ(Table().size(), 60u);  // every event in every state
  for (const Row& row : Table()) {
    SCOPED_TRACE(std::string(PlaySave::StateName(row.state)) + " + " + Name(row.event));
    Machine m;
    m.Enter(row.state);
    EXPECT_TRUE(m.Send(row.event));
    EXPECT_EQ(m.out.calls, row.actions);
    EXPECT_EQ(m.machine.GetState(), row.after);
    EXPECT_EQ(m.machine.GetKind(), row.kindAfter);
    EXPECT_EQ(m.machine.GetEntry().GetNotes(), row.entryAfter);
    EXPECT_FALSE(m.machine.IsBusy());
  }
}

// The header of a saved segment describes the audio that was requested, also when the user
// selects another line between the request and the announcement.
TEST(PlaySaveTest, FileSegmentDescribesTheRequestedEntry) {
  Machine m;
  m.machine.SaveToFile("saved.ap3");
  m.machine.NextSegment(*m.a);
  m.machine.Select(*m.b, kPlaySaveCueList);
  m.out.calls.clear();
  m.machine.AudioSegmentStart(Machine::Info(3));
  EXPECT_EQ(m.out.calls, Calls({"OpenFileSegment(A,3)"}));
  // The next entry's request carries on from the traversal's entry.
  m.machine.AudioSegmentEnd();
  m.machine.NextSegment(*m.n);
  m.machine.AudioSegmentStart(Machine::Info(4));
  EXPECT_EQ(m.out.calls.back(), "OpenFileSegment(N,4)");
}

// A whole play of two segment-list lines, and a save of two cue lines, as the session drives
// them.
TEST(PlaySaveTest, Flows) {
  Machine m;
  m.machine.Select(*m.a, kPlaySaveSegmentList);
  m.machine.Play(kPlaySaveSegmentList);
  m.machine.AudioSegmentStart(Machine::Info(1));
  m.machine.AudioSegmentEnd();
  m.machine.NextSegment(*m.b);
  m.machine.AudioSegmentStart(Machine::Info(2));
  m.machine.AudioSegmentEnd();
  m.machine.NextSegmentFinish();
  EXPECT_EQ(m.out.calls, Calls({"=>REQUEST_AUDIO", "NotifyPlay", "RequestAudioStart(A)", "=>PLAYING", "PlayerStart",
                                "SendAudioToTarget", "RequestNext(0)", "RequestAudioStart(B)", "SendAudioToTarget",
                                "RequestNext(0)", "PlayerFinish", "=>IDLE", "NotifyIdle"}));

  m.out.calls.clear();
  m.machine.SaveToFile("cue.ap3");
  m.machine.NextSegment(*m.a);
  m.machine.AudioSegmentStart(Machine::Info(1));
  m.machine.AudioSegmentEnd();
  m.machine.NextSegment(*m.b);
  m.machine.AudioSegmentStart(Machine::Info(2));
  m.machine.AudioSegmentEnd();
  m.machine.NextSegmentFinish();
  EXPECT_EQ(m.out.calls,
            Calls({"=>SAVING_TO_FILE", "NotifySave(cue.ap3)", "RequestFirstCueEntry", "RequestAudioStart(A)",
                   "OpenFileSegment(A,1)", "RequestNext(1)", "RequestAudioStart(B)", "OpenFileSegment(B,2)",
                   "RequestNext(1)", "CloseFile", "=>IDLE", "NotifyIdle"}));
  EXPECT_EQ(m.machine.GetSavePath(), "cue.ap3");
}

TEST(PlaySaveTest, AttachCountsOnce) {
  Calls calls;
  RecordingBoxes boxes(calls);
  RecordingMachine machine(calls, &boxes);
  RecordingOut first;
  RecordingOut second;
  EXPECT_FALSE(machine.Attach(nullptr));
  EXPECT_TRUE(machine.Attach(&first));
  EXPECT_EQ(first.calls, Calls({"NotifyIdle"}));
  EXPECT_FALSE(machine.Attach(&second));
  EXPECT_TRUE(second.calls.empty());
  machine.Select(Entries().Make("A"), 0);
  machine.Play(0);
  EXPECT_EQ(first.calls.back(), "RequestAudioStart(A)");
}

// Without an output every action fails: each is reported, and the machine moves all the same.
TEST(PlaySaveTest, ActionsWithoutOutputFail) {
  Calls calls;
  RecordingBoxes boxes(calls);
  RecordingMachine machine(calls, &boxes);
  Entries entries;
  machine.Select(entries.Make("A"), 0);
  machine.Play(0);
  EXPECT_EQ(calls, Calls({"=>REQUEST_AUDIO", "box:PlaySave::OnError:NotifyPlay",
                          "box:PlaySave::OnError:RequestAudioStart"}));
  EXPECT_EQ(machine.GetState(), PlaySave::REQUEST_AUDIO);
}

// A failing action raises a box named after it; the transition is made regardless.
TEST(PlaySaveTest, FailedActionShowsBoxAndGoesOn) {
  Machine m;
  m.Enter(PlaySave::PLAYING);
  m.out.failing = {"PlayerStop", "RequestAudioStop"};
  m.machine.Stop();
  EXPECT_EQ(m.out.calls, Calls({"PlayerStop", "box:PlaySave::OnError:PlayerStop", "RequestAudioStop",
                                "box:PlaySave::OnError:RequestAudioStop", "=>IDLE", "NotifyIdle"}));
  EXPECT_EQ(m.machine.GetState(), PlaySave::IDLE);
}

// An event that arrives inside an action (a box's loop) is reported and handled anyway; the
// outer event finishes its row afterwards.
TEST(PlaySaveTest, EventInsideAnEventIsReportedAndHandled) {
  Machine m;
  m.Enter(PlaySave::PLAYING);
  bool once = false;
  m.out.during = [&](const std::string& action) {
    EXPECT_TRUE(m.machine.IsBusy());
    if (action == "RequestNext" && !once) {
      once = true;
      m.machine.NextSegment(*m.n);
      EXPECT_TRUE(m.machine.IsBusy());
    }
  };
  m.machine.AudioSegmentEnd();
  EXPECT_EQ(m.out.calls, Calls({"RequestNext(0)", "box:PlaySave::OnErrorReentrancy:NextSegment", "RequestAudioStart(N)"}));
  EXPECT_FALSE(m.machine.IsBusy());
  m.out.during = nullptr;
  m.out.calls.clear();
  m.machine.AudioSegmentEnd();
  EXPECT_EQ(m.out.calls, Calls({"RequestNext(0)"}));  // no reentrancy left behind
}

TEST(PlaySaveTest, ExceptionClearsBusyFlag) {
  Machine m;
  m.Enter(PlaySave::PLAYING);
  m.out.during = [](const std::string&) { throw std::runtime_error("action failed"); };
  EXPECT_THROW(m.machine.AudioSegmentEnd(), std::runtime_error);
  EXPECT_FALSE(m.machine.IsBusy());
}

// The plain machine's hooks do nothing.
TEST(PlaySaveTest, PlainMachineHooksAreSilent) {
  PlaySave machine;
  Entries entries;
  machine.Select(entries.Make("A"), 0);
  EXPECT_TRUE(machine.Play(0));
  EXPECT_EQ(machine.GetState(), PlaySave::REQUEST_AUDIO);
}

}  // namespace
