/*
 * Each event of the play/save machine is handled by Handle, which marks the machine busy and runs
 * the event's body; the body branches on state_ and calls SetState. SetState performs the entry
 * actions of the new state, so most effects follow from a transition. Every action goes through
 * Perform, which sends a failure to OnError and carries on. entry_ is the entry to play next,
 * requested_ the one whose audio was asked for, and kind_ the list that RequestNext walks.
 */
#include "cuelist/PlaySave.h"

#include <utility>

namespace kestrune {

namespace {

// Clears the busy flag on every way out of an event, an exception included, back to what it
// was: an event handled inside another leaves the outer one still marked busy.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy), was_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = was_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
  bool was_;
};

}  // namespace

const char* PlaySave::StateName(int state) {
  switch (state) {
    case IDLE: return "IDLE";
    case REQUEST_AUDIO: return "REQUEST_AUDIO";
    case NEW_SELECTION: return "NEW_SELECTION";
    case PLAYING: return "PLAYING";
    case SAVING_TO_FILE: return "SAVING_TO_FILE";
    case EMAIL_FILE: return "EMAIL_FILE";
    default: return "UNKNOWN";
  }
}

bool PlaySave::Attach(IPlaySaveOut* output) {
  // A second Attach or a null output is refused before anything changes. The first Attach runs
  // IDLE's entry action, NotifyIdle, which an unattached machine could not perform.
  if (output_ != nullptr || output == nullptr) return false;
  output_ = output;
  SetState(IDLE);
  return true;
}

void PlaySave::OnUnhandledEvent(const char*) {}

bool PlaySave::OnError(const char*) { return false; }

void PlaySave::OnErrorReentrancy(const char*) {}

void PlaySave::OnStateChange(const char*, const char*) {}

void PlaySave::Report(const char* actionName, bool ok) {
  if (!ok) (void)OnError(actionName);
}

void PlaySave::Perform(const char* actionName, bool (IPlaySaveOut::*action)()) {
  // With no output the action counts as failed, so OnError hears of it instead of a call through a
  // null pointer.
  Report(actionName, output_ != nullptr && (output_->*action)());
}

template <typename... Args, typename... Values>
void PlaySave::Perform(const char* actionName, bool (IPlaySaveOut::*action)(Args...), Values&&... values) {
  Report(actionName, output_ != nullptr && (output_->*action)(std::forward<Values>(values)...));
}

void PlaySave::StartRequest(const CLoggerSegmentEntry& entry) {
  // The entry is stored before the request. A later AudioSegmentStart in a save then opens the
  // segment for this entry, even after Select has overwritten entry_.
  requested_ = entry;
  Perform("RequestAudioStart", &IPlaySaveOut::RequestAudioStart, requested_);
}

void PlaySave::SetState(int state) {
  // OnStateChange sees the old name because state_ changes only afterwards. The entry actions run
  // with state_ already new, so an event arriving during one of them is handled against the new
  // state.
  OnStateChange(StateName(state_), StateName(state));
  state_ = state;
  switch (state) {
    case IDLE: Perform("NotifyIdle", &IPlaySaveOut::NotifyIdle); break;
    case REQUEST_AUDIO:
      Perform("NotifyPlay", &IPlaySaveOut::NotifyPlay);
      StartRequest(entry_);
      break;
    case PLAYING:
      Perform("PlayerStart", &IPlaySaveOut::PlayerStart);
      Perform("SendAudioToTarget", &IPlaySaveOut::SendAudioToTarget);
      break;
    case SAVING_TO_FILE:
      // A save walks the cue list whatever list was playing. Select leaves kind_ alone in this
      // state, so RequestNext stays on the cue list.
      kind_ = kPlaySaveCueList;
      Perform("NotifySave", &IPlaySaveOut::NotifySave, savePath_);
      Perform("RequestFirstCueEntry", &IPlaySaveOut::RequestFirstCueEntry);
      break;
    case EMAIL_FILE:
      kind_ = kPlaySaveCueList;
      Perform("NotifyEmail", &IPlaySaveOut::NotifyEmail);
      Perform("RequestFirstCueEntry", &IPlaySaveOut::RequestFirstCueEntry);
      break;
    default: break;  // NEW_SELECTION has no entry actions
  }
}

template <typename Row>
bool PlaySave::Handle(const char* eventName, Row&& row) {
  if (busy_) OnErrorReentrancy(eventName);
  BusyScope scope(busy_);
  // Only states outside IDLE..EMAIL_FILE reach OnUnhandledEvent. The scope still restores the busy
  // flag.
  if (state_ < IDLE || state_ > EMAIL_FILE) {
    OnUnhandledEvent(eventName);
    return false;
  }
  row();
  return true;
}

bool PlaySave::Select(const CLoggerSegmentEntry& entry, int kind) {
  return Handle("Select", [&] {
    // Copied first: `entry` may be the machine's own remembered entry.
    const CLoggerSegmentEntry chosen = entry;
    entry_ = chosen;
    // A save or a mail goes through the cue list to its end, whatever list the user clicks in
    // meanwhile.
    if (state_ != SAVING_TO_FILE && state_ != EMAIL_FILE) kind_ = kind;
    switch (state_) {
      // Example: Play of A is in REQUEST_AUDIO when B is chosen. entry_ becomes B, and the machine
      // waits in NEW_SELECTION for A's announcement, then drops it and requests B.
      case REQUEST_AUDIO: SetState(NEW_SELECTION); break;
      case PLAYING:
        Perform("PlayerStop", &IPlaySaveOut::PlayerStop);
        Perform("RequestAudioStop", &IPlaySaveOut::RequestAudioStop);
        // Player and request are stopped first. Re-entering REQUEST_AUDIO then requests the chosen
        // entry through entry_, which already holds it.
        Perform("UpdateEntry", &IPlaySaveOut::UpdateEntry, chosen, kind);
        SetState(REQUEST_AUDIO);
        break;
      default: break;  // remembered only
    }
  });
}

bool PlaySave::Play(int kind) {
  return Handle("Play", [&] {
    if (state_ != IDLE) return;
    kind_ = kind;
    SetState(REQUEST_AUDIO);
  });
}

bool PlaySave::SaveToFile(const std::string& path) {
  return Handle("SaveToFile", [&] {
    if (state_ != IDLE) return;
    // The path is stored before SetState because SAVING_TO_FILE's entry action passes savePath_ to
    // NotifySave.
    savePath_ = path;
    SetState(SAVING_TO_FILE);
  });
}

bool PlaySave::EmailFile() {
  return Handle("EmailFile", [&] {
    if (state_ == IDLE) SetState(EMAIL_FILE);
  });
}

bool PlaySave::EmailComplete() {
  return Handle("EmailComplete", [&] {
    if (state_ == EMAIL_FILE) SetState(IDLE);
  });
}

bool PlaySave::Stop() {
  return Handle("Stop", [&] {
    switch (state_) {
      case REQUEST_AUDIO:
      case NEW_SELECTION:
        // The request in flight is of no use any more, whichever entry it was for.
        Perform("RequestAudioStop", &IPlaySaveOut::RequestAudioStop);
        SetState(IDLE);
        break;
      case PLAYING:
        Perform("PlayerStop", &IPlaySaveOut::PlayerStop);
        Perform("RequestAudioStop", &IPlaySaveOut::RequestAudioStop);
        SetState(IDLE);
        break;
      case SAVING_TO_FILE:
      case EMAIL_FILE:
        // The audio request is stopped before AbortFile finishes the file from what was written so
        // far.
        Perform("RequestAudioStop", &IPlaySaveOut::RequestAudioStop);
        Perform("AbortFile", &IPlaySaveOut::AbortFile);
        SetState(IDLE);
        break;
      default: break;
    }
  });
}

bool PlaySave::AudioSegmentStart(const AudioSegmentInfo& info) {
  return Handle("AudioSegmentStart", [&] {
    switch (state_) {
      case REQUEST_AUDIO: SetState(PLAYING); break;
      case NEW_SELECTION:
        // This announcement is for the old entry, so its request is stopped. REQUEST_AUDIO then
        // asks for entry_, the newer choice.
        Perform("RequestAudioStop", &IPlaySaveOut::RequestAudioStop);
        SetState(REQUEST_AUDIO);
        break;
      case PLAYING: Perform("SendAudioToTarget", &IPlaySaveOut::SendAudioToTarget); break;
      case SAVING_TO_FILE:
      // requested_, not entry_, names the segment, because in a save entry_ may hold a line the
      // user clicked since.
      case EMAIL_FILE: Perform("OpenFileSegment", &IPlaySaveOut::OpenFileSegment, requested_, info); break;
      default: break;
    }
  });
}

bool PlaySave::AudioSegmentEnd() {
  return Handle("AudioSegmentEnd", [&] {
    switch (state_) {
      case PLAYING:
      case SAVING_TO_FILE:
      // kind_ picks the list to walk. An end arriving in REQUEST_AUDIO or NEW_SELECTION is
      // ignored.
      case EMAIL_FILE: Perform("RequestNext", &IPlaySaveOut::RequestNext, kind_); break;
      default: break;
    }
  });
}

bool PlaySave::NextSegment(const CLoggerSegmentEntry& entry) {
  return Handle("NextSegment", [&] {
    switch (state_) {
      case PLAYING:
      case SAVING_TO_FILE:
      case EMAIL_FILE:
        // The traversal's entry replaces entry_, so during a run GetEntry follows the line being
        // played or written.
        entry_ = entry;
        StartRequest(entry_);
        break;
      default: break;
    }
  });
}

bool PlaySave::NextSegmentFinish() {
  return Handle("NextSegmentFinish", [&] {
    switch (state_) {
      case PLAYING:
        // The run ended by itself: what the player holds is still heard.
        Perform("PlayerFinish", &IPlaySaveOut::PlayerFinish);
        SetState(IDLE);
        break;
      case SAVING_TO_FILE:
        Perform("CloseFile", &IPlaySaveOut::CloseFile);
        SetState(IDLE);
        break;
      case EMAIL_FILE:
        // The machine stays in EMAIL_FILE until the mail has gone (EmailComplete) or Stop.
        Perform("CloseFile", &IPlaySaveOut::CloseFile);
        Perform("RequestEmailFile", &IPlaySaveOut::RequestEmailFile);
        break;
      default: break;
    }
  });
}

}  // namespace kestrune
