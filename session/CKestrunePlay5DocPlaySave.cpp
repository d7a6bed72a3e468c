// The document and its play/save machine: the events the document sends it, the actions it
// carries out for it (IPlaySaveOut), the traversals of the lists (document events 2 and 3),
// Save Cue List Audio As, and the cue list's owner side (ICueListOwner).
//
// Where the audio goes: the protocol side (or the file source) writes it on its own thread into
// the dispatcher's one sink: the player's sink while playing, the file writer's sink while
// saving or mailing. A sink is taken off (SetAudioSink waits until no write is in progress)
// before what it writes into is stopped or closed.
#include <algorithm>

#include "cuelist/SaveCueListDlgModel.h"
#include "foundation/ISettings.h"
#include "session/CKestrunePlay5Doc.h"

namespace kestrune {

namespace {

constexpr const char* kAudioRequestFailed = "Audio request failed!";
constexpr const char* kSoundDeviceFailed = "Sound device failed: ";

bool IsPlayState(int state) {
  return state == PlaySave::REQUEST_AUDIO || state == PlaySave::NEW_SELECTION || state == PlaySave::PLAYING;
}

}  // namespace

void CKestrunePlay5Doc::Boxes::ShowBox(std::string_view text, std::string_view caption) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  (void)host_.ShowMessageBox(request);
}

void CKestrunePlay5Doc::Hint(int hint) {
  host_.UpdateViews(hint);
  if (cueList_) cueList_->OnViewHint(hint);
}

// The level tap stands in front of every sink (and leaves none installed for nullptr).
void CKestrunePlay5Doc::SetSink(IWrite1* sink) { dispatcher_.SetAudioSink(levels_.Tap(sink)); }

// --- Events to the machine -----------------------------------------------------------------
// Until the machine is attached (OnNewDocument) the document stays idle: selections are only
// remembered, Play starts nothing, an announced stream is not released.

void CKestrunePlay5Doc::MachineSelect(const CLoggerSegmentEntry* entry, int kind) {
  if (machine_.IsAttached() && entry != nullptr) (void)machine_.Select(*entry, kind);
}

void CKestrunePlay5Doc::MachinePlay(int kind) {
  if (machine_.IsAttached()) (void)machine_.Play(kind);
}

void CKestrunePlay5Doc::MachineStop() {
  if (!machine_.IsAttached()) return;
  const bool playing = IsPlayState(machine_.GetState());
  (void)machine_.Stop();
  // The data rate the status bar shows is that of audio no longer flowing.
  if (playing) host_.SetStatusText(kReady);
  ReportFileError();
}

void CKestrunePlay5Doc::MachineAudioSegmentStart(const AudioSegmentInfo& info) {
  if (machine_.IsAttached()) (void)machine_.AudioSegmentStart(info);
}

void CKestrunePlay5Doc::MachineAudioSegmentEnd() {
  if (machine_.IsAttached()) (void)machine_.AudioSegmentEnd();
}

void CKestrunePlay5Doc::MachineEmailComplete() {
  if (machine_.IsAttached()) (void)machine_.EmailComplete();
}

// Document event 2: a save or mail (or a play of the cue list) starts at the first cue line. A
// traversal asked for by a run that has been stopped meanwhile is not made.
void CKestrunePlay5Doc::OnFirstCueEntry(intptr_t run) {
  if (!machine_.IsAttached() || machine_.IsIdle() || run != static_cast<intptr_t>(runSerial_)) return;
  RunFirstCueEntry(cueList_.get(), machine_, boxes_);
  ReportFileError();
}

// Document event 3: the next entry of list `kind` (0 segment list, 1 cue list, 2 panel).
void CKestrunePlay5Doc::OnNextEntry(intptr_t argument) {
  const int kind = static_cast<int>(argument & 3);
  if (!machine_.IsAttached() || machine_.IsIdle() ||
      (static_cast<uint64_t>(argument) >> 2) != static_cast<uint64_t>(runSerial_)) {
    return;
  }
  switch (kind) {
    case kKindSegmentList: NextSegmentListEntry(); break;
    case kKindCueList: RunNextCueEntry(cueList_.get(), machine_, boxes_); break;
    case kKindPanel: (void)machine_.NextSegmentFinish(); break;
    default: break;
  }
  ReportFileError();
}

// The segment list's line after the selected one becomes the selection (the list shows it
// without telling the document again) and plays next.
void CKestrunePlay5Doc::NextSegmentListEntry() {
  const CLoggerSegmentEntry* next = nullptr;
  for (size_t i = 0; i + 1 < entries_.size(); ++i) {
    if (&entries_[i] == segmentSelection_) {
      next = &entries_[i + 1];
      break;
    }
  }
  if (next == nullptr) {
    (void)machine_.NextSegmentFinish();
    return;
  }
  segmentSelection_ = next;
  host_.ShowInSegmentList(next);
  host_.ShowInPlayerPanel(next, nullptr);
  (void)machine_.NextSegment(*next);
}

// --- Actions -------------------------------------------------------------------------------

bool CKestrunePlay5Doc::NotifyIdle() {
  // Traversals still posted by the run that ends here are not made for the next one, and the
  // end of its stream, still on its way, does not end the next run's first entry.
  ++runSerial_;
  awaitingAudioBegin_ = true;
  // The machine's attachment: nothing was shown yet that needs taking back.
  if (!idleNotified_) {
    idleNotified_ = true;
    return true;
  }
  host_.HideStatus();
  idle_ = true;
  Hint(kHintIdle);
  return true;
}

bool CKestrunePlay5Doc::NotifyPlay() {
  idle_ = false;
  Hint(kHintPlaying);
  return true;
}

bool CKestrunePlay5Doc::NotifySave(const std::string& path) { return StartWriting("Saving to " + path + "..."); }

bool CKestrunePlay5Doc::NotifyEmail() { return StartWriting("Preparing audio for e-mail..."); }

bool CKestrunePlay5Doc::StartWriting(const std::string& text) {
  if (!fileJob_.IsOpen()) return false;
  // A run that ended by itself may still be playing out; the writer takes over the sink.
  if (player_ != nullptr && player_->IsPlaying()) player_->Stop();
  fileJob_.AttachSink();
  // Saving is as busy as playing: Play is disabled and Stop enabled meanwhile.
  idle_ = false;
  Hint(kHintPlaying);
  fileJob_.BeginProgress(text);
  return true;
}

bool CKestrunePlay5Doc::RequestAudioStart(const CLoggerSegmentEntry& entry) {
  levels_.StreamRequested(entry, LevelSource());
  if (source_ != nullptr && source_->RequestAudio(entry)) {
    awaitingAudioBegin_ = true;
    return true;
  }
  Box(kAudioRequestFailed);
  return false;
}

bool CKestrunePlay5Doc::RequestAudioStop() {
  if (source_ != nullptr) (void)source_->StopAudio();
  return true;
}

bool CKestrunePlay5Doc::RequestFirstCueEntry() {
  host_.PostDocEvent(kEventFirstCueEntry, static_cast<intptr_t>(runSerial_));
  return true;
}

bool CKestrunePlay5Doc::RequestNext(int kind) {
  host_.PostDocEvent(kEventNextEntry, static_cast<intptr_t>((static_cast<uint64_t>(runSerial_) << 2) | (kind & 3)));
  return true;
}

// The machine hands over its own copy of the entry; the windows are shown the cue list's entry
// itself (the cue selection), which lives as long as its line.
bool CKestrunePlay5Doc::UpdateEntry(const CLoggerSegmentEntry&, int kind) {
  if (kind == kKindCueList) OnShowCueSelection();
  return true;
}

bool CKestrunePlay5Doc::PlayerStart() {
  if (player_ == nullptr) return true;
  // The end of the last run may still be playing out: a new run cuts it.
  if (player_->IsPlaying()) player_->Stop();
  (void)player_->Start(outputDevice_);
  playerSink_.StartCounting();
  SetSink(&playerSink_);
  return true;
}

bool CKestrunePlay5Doc::PlayerStop() {
  playerSink_.StopCounting();
  if (player_ != nullptr) player_->Stop();
  return true;
}

bool CKestrunePlay5Doc::PlayerFinish() {
  playerSink_.StopCounting();
  if (player_ != nullptr) player_->Finish();
  return true;
}

void CKestrunePlay5Doc::OnSoundDeviceFailed() {
  std::string reason;
  // Taken by a new Play meanwhile: that run has a device of its own.
  if (player_ == nullptr || !player_->TakeDeviceFailure(reason)) return;
  // Only a run that plays depends on the device; a save or mail that took over goes on.
  if (IsPlayState(machine_.GetState())) MachineStop();
  host_.SetStatusText(std::string(kSoundDeviceFailed) + reason);
}

bool CKestrunePlay5Doc::SendAudioToTarget() {
  if (source_ != nullptr) source_->ReleaseAudio();
  return true;
}

bool CKestrunePlay5Doc::OpenFileSegment(const CLoggerSegmentEntry& entry, const AudioSegmentInfo& info) {
  if (!fileJob_.IsOpen()) return true;
  fileJob_.BeginSegment(entry, info);
  if (source_ != nullptr) source_->ReleaseAudio();
  return true;
}

bool CKestrunePlay5Doc::CloseFile() {
  if (!fileJob_.IsOpen()) return true;
  const bool ok = fileJob_.Finish(false);
  // A save clears the modified flag only when the whole cue list reached the file (no entry
  // was refused on the way); a mail only once it has been sent.
  if (ok && !fileJob_.IsForEmail() && !fileJob_.EntryRefused()) modified_ = false;
  return true;
}

bool CKestrunePlay5Doc::RequestEmailFile() {
  // A file that did not reach the disk whole is not mailed; the failure is shown and the
  // machine stopped once it has settled.
  if (fileJob_.Failed()) return true;
  email_.StartSend();
  return true;
}

bool CKestrunePlay5Doc::AbortFile() {
  // The cue list was not saved whole: the modified flag stays as it is.
  if (fileJob_.IsOpen()) (void)fileJob_.Finish(true);
  email_.Abandon();
  fileJob_.ClearFailed();
  return true;
}

size_t CKestrunePlay5Doc::CueLineBeingWritten() const {
  // The traversal or the user's hand selection made it the cue selection (a hand selection may
  // write a line twice, so entries begun can run past the count).
  const size_t count = cueList_->GetCount();
  for (size_t i = 0; i < count; ++i) {
    if (cueList_->GetEntry(static_cast<int>(i)) == cueSelection_) return i + 1;
  }
  return std::min(fileJob_.EntriesBegun(), count);
}

void CKestrunePlay5Doc::ReportFileError() {
  // A mail whose file failed is not sent: the machine leaves EMAIL_FILE.
  fileJob_.Report([this] {
    if (machine_.IsAttached() && !machine_.IsIdle()) (void)machine_.Stop();
  });
}

// A refused entry: a save goes on without it (and does not count as the cue list kept); a mail
// would no longer carry what its message lists, so it is not sent at all.
void CKestrunePlay5Doc::OnEntryRefused(uint32_t code, const char* message) {
  const std::string text = "Entry " + std::to_string(CueLineBeingWritten()) + " could not be read from " +
                           (IsRemote() ? "the server" : "the file") + ": " + ReplyText(code, message) + ".";
  if (fileJob_.IsForEmail()) {
    MachineStop();
    Box(text + " The email was not sent.");
    return;
  }
  fileJob_.MarkEntryRefused();
  MachineAudioSegmentEnd();
  Box(text);
}

// Document event 10: a write into the file failed on the connection thread. The save ends
// with what was written; the box follows once the machine is idle.
void CKestrunePlay5Doc::OnFileWriteFailed(intptr_t serial) {
  if (!fileJob_.IsOpen() || serial != fileJob_.Serial()) return;
  MachineStop();
}

// --- Saving --------------------------------------------------------------------------------

bool CKestrunePlay5Doc::OpenWriter(const std::string& path, bool forEmail) {
  if (!machine_.IsAttached()) return false;
  // Playing, saving and mailing exclude each other: what runs now stops first (an earlier
  // file is finished before this one is opened, which may be the same).
  if (!machine_.IsIdle()) MachineStop();
  return fileJob_.Open(path, forEmail, server_);
}

void CKestrunePlay5Doc::OnSaveCueListAudioAs() {
  SaveCueListDlgModel model(AppSettings());
  FileDialogRequest request;
  request.save = true;
  request.defaultExtension = model.DefaultExtension();
  request.filter = model.Filter();
  request.overwritePrompt = true;
  const std::optional<std::string> path = host_.RunFileDialog(request);
  if (!path) return;
  (void)model.Accept(*path);
  (void)SaveCueListTo(*path);
}

bool CKestrunePlay5Doc::SaveCueListTo(const std::string& path) {
  if (!OpenWriter(path, false)) return false;
  SelectCueEntry(cueList_->GetEntry(0));
  return machine_.SaveToFile(path);
}

// --- The cue list's owner side -------------------------------------------------------------

void CKestrunePlay5Doc::OnCueEntryRemoved(const CLoggerSegmentEntry& entry) {
  if (segmentSelection_ == &entry) segmentSelection_ = nullptr;
  if (cueSelection_ != &entry) return;
  cueSelection_ = nullptr;
  // The panel may be showing it as its sub-selection.
  host_.ShowInPlayerPanel(segmentSelection_, nullptr);
}

void CKestrunePlay5Doc::CueEntryReached(const CLoggerSegmentEntry& entry, bool show) {
  cueSelection_ = &entry;
  if (show) OnShowCueSelection();
}

void CKestrunePlay5Doc::SendMainCommand(int id) { (void)OnCommand(id); }

}  // namespace kestrune
