// The document's own operations, its commands, the selections and the player's figures.
#include "session/CKestrunePlay5Doc.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "audio/Mp3Player.h"
#include "foundation/ISettings.h"
#include "foundation/Win32Thread.h"
#include "protocol/ConnectionTexts.h"
#include "session/DateRange.h"
#include "session/MomentLink.h"
#include "session/OpenArchiveDlgModel.h"

namespace kestrune {

namespace {

constexpr const char* kAskSaveCueList =
    "You have an audio selection in the cue list. Would you like to save the selected audio to this PC?";
constexpr const char* kNoPlayer = "Error: Unable to obtain player instance!";
constexpr const char* kOpenFileFilter =
    "Kestrune files (*.ap3)|*.ap3|Kestrune MP3 files (*.mp3)|*.mp3|Kestrune connection files (*.apcf)|*.apcf|"
    "All files (*.*)|*.*||";
// The player thread is started at this priority in OnNewDocument.
constexpr int kPlayerPriority = kThreadPriorityTimeCritical;

}  // namespace

CKestrunePlay5Doc::CKestrunePlay5Doc(IDocumentHost& host, ClientDispatcher& dispatcher, KestruneRPCCli& client)
    : host_(host), dispatcher_(dispatcher), client_(client) {
  // The timer must exist before the cue list model is built, because the model is given a
  // reference to it.
  cueTimer_ = host_.CreateTimer();
  cueList_ = std::make_unique<CueListModel>(*this, *cueTimer_, AppSettings());
}

CKestrunePlay5Doc::~CKestrunePlay5Doc() {
  // The close steps run first: the machine, the mail, the source and the player all stop before
  // the audio sink is cleared.
  OnCloseDocument();
  // Nothing may reach a sink of this document any more.
  dispatcher_.SetAudioSink(nullptr);
  // The player's thread is stopped before reset releases the player object.
  if (player_ != nullptr) player_->StopThread();
  player_.reset();
}

// True only when the last dot comes after the last slash and the rest matches ".apcf" in any case.
// Example: "X.APCF" passes, while "a.b/c" and "x.apcf.bak" fail.
bool CKestrunePlay5Doc::IsConnectionFilePath(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot != std::string::npos && path.find('/', dot) == std::string::npos &&
         strcasecmp(path.c_str() + dot, ".apcf") == 0;
}

// --- Boxes and titles ----------------------------------------------------------------------

void CKestrunePlay5Doc::Box(const std::string& text, BoxKind kind) { ShowBox(host_, text, kind); }

std::string CKestrunePlay5Doc::ReplyText(uint32_t code, const char* message) {
  // A null message is passed on as an empty text.
  return connectiontext::Reply(code, message != nullptr ? message : "");
}

void CKestrunePlay5Doc::ReplyBox(uint32_t code, const char* message) { Box(ReplyText(code, message)); }

bool CKestrunePlay5Doc::AskYesNo(const std::string& text) {
  MessageBoxRequest request;
  request.text = text;
  request.buttons = BoxButtons::kYesNo;
  request.kind = BoxKind::kQuestion;
  // Any answer other than kYes counts as no.
  return host_.ShowMessageBox(request) == BoxAnswer::kYes;
}

void CKestrunePlay5Doc::SetTitle(const std::string& title) {
  title_ = title;
  host_.SetTitle(title_);
}

// --- Document operations -------------------------------------------------------------------

bool CKestrunePlay5Doc::OnNewDocument() {
  // The player is created and its thread started once. Later calls reuse it and only reset the
  // document.
  if (player_ == nullptr) {
    player_.reset(CreateMp3Player());
    if (player_ != nullptr) {
      // A sound device failure is passed to the host as a posted document event rather than
      // handled inside the player.
      player_->SetFailureHandler([this] { host_.PostDocEvent(kEventSoundDeviceFailed, 0); });
    }
    // A player whose thread fails to start is dropped, so the next call starts over.
    if (player_ == nullptr || !player_->StartThread(kPlayerPriority)) {
      player_.reset();
      Box(kNoPlayer);
      return false;
    }
    // The sink holds a plain pointer; player_ keeps ownership.
    playerSink_.SetPlayer(player_.get());
    email_.Load();
  }
  Disconnect();
  DeleteContents();
  SetTitle(kNotConnected);
  // Only the first attachment counts; the machine then lives as long as the document.
  (void)machine_.Attach(this);
  return true;
}

bool CKestrunePlay5Doc::OnOpenDocument(const std::string& path) {
  // While startup is pending the path is only remembered and reported as opened; nothing is
  // disconnected or cleared.
  if (startup_.pending) {
    startup_.pendingFile = path;
    return true;
  }
  Disconnect();
  DeleteContents();
  // A connection file returns here and skips the index request and the reset of modified_.
  if (IsConnectionFilePath(path)) return OpenConnectionFile(path);
  if (!OpenFileSource(path)) return false;
  archiveName_.clear();
  filter_.ResetFilter();
  (void)source_->RequestIndex(0, 0, 0, 0, 0);
  modified_ = false;
  return true;
}

void CKestrunePlay5Doc::OnCloseDocument() {
  // A save or a mail stops with a valid file, and no worker outlives the document.
  MachineStop();
  email_.Stop();
  if (source_ != nullptr) {
    (void)source_->StopAudio();
    CloseSource();
  }
  if (player_ != nullptr) player_->Stop();
}

void CKestrunePlay5Doc::DeleteContents() {
  // The counts of an index stay in the status bar only as long as the index does.
  if (indexStatusShown_) {
    indexStatusShown_ = false;
    host_.SetStatusText(kReady);
  }
  // With both lists empty the machine is not stopped and no hint is sent.
  if (segments_.empty() && entries_.empty()) return;
  // Whatever the machine runs refers to these entries and their segments.
  MachineStop();
  // The views drop their references before the entries go.
  segmentSelection_ = nullptr;
  cueSelection_ = nullptr;
  panelSelection_ = nullptr;
  entries_.clear();
  segments_.clear();
  // The views are told only after the entries are gone.
  Hint(kHintCleared);
  cueListHasEntries_ = false;
  modified_ = false;
}

bool CKestrunePlay5Doc::SaveModified() {
  // Nothing is asked when nothing has changed or a writer is already running; both let the caller
  // go on.
  if (!modified_ || HasWriter()) return true;
  if (!AskYesNo(kAskSaveCueList)) return true;
  OnSaveCueListAudioAs();
  // The answer waits for the save: closing at once would cut it short. A loop that gives up
  // waiting ends the save with what it has written.
  if (HasWriter() && !host_.WaitUntil([this] { return !HasWriter(); })) MachineStop();
  // A save that did not start (the file dialog was cancelled) or failed keeps the document.
  return !(modified_ && !HasWriter());
}

bool CKestrunePlay5Doc::OpenDocumentFile(const std::string& path) {
  // A refusal from SaveModified cancels the open.
  if (!SaveModified()) return false;
  return OpenPath(path);
}

bool CKestrunePlay5Doc::OpenPath(const std::string& path) {
  // A connection-state file is answered as any other file here: its own box (if any) says
  // why, this one which file; its connection then sets the titles that follow.
  const bool ok = OnOpenDocument(path);
  if (ok) {
    // Only the file name becomes the title. Example: "/data/x.ap3" gives "x.ap3".
    SetTitle(std::filesystem::path(path).filename().string());
  } else {
    Box("Unable to open file " + path);
  }
  return ok;
}

bool CKestrunePlay5Doc::OpenCommandLineFile(const std::string& path) {
  // A link asks about the cue list itself, and only when it replaces the list.
  if (MomentLink::IsLink(path)) return moments_.OpenLink(path);
  if (!SaveModified()) return false;
  std::error_code error;
  // With the error_code overload a filesystem error counts as "not found" and nothing is thrown.
  if (!std::filesystem::exists(path, error)) {
    Box("File " + path + " was not found! Please check the file name and try again.");
    return false;
  }
  const bool isConnectionFile = IsConnectionFilePath(path);
  if (!OnOpenDocument(path)) {
    // A connection-state file has said what went wrong already.
    if (!isConnectionFile) Box("Unable to open file " + path + "! Not recognized as a Kestrune file.");
    return false;
  }
  // A connection file gets its title from the connection it opens.
  if (!isConnectionFile) SetTitle(std::filesystem::path(path).filename().string());
  return true;
}

// --- Commands ------------------------------------------------------------------------------

bool CKestrunePlay5Doc::IsCommandEnabled(int id) const {
  // OnCommand checks this first. Play needs a segment selection and an idle machine; Stop needs a
  // machine that is not idle.
  switch (id) {
    case kCmdConnect:
    case kCmdFileNew:
    case kCmdFileOpen:
    case kCmdEmailOptions:
    case kCmdShowCueSelection:
    case kCmdCueListChanged: return true;
    case kCmdOpenArchive: return IsRemote() && !archives_.empty();
    case kCmdClearAllEntries: return !entries_.empty();
    case kCmdSaveConnectionState: return IsRemote();
    case kCmdSaveCueListAudio:
    case kCmdEmailCueListAudio: return cueListHasEntries_;
    case kCmdPlay: return segmentSelection_ != nullptr && idle_;
    case kCmdStop: return !idle_;
    default: return false;
  }
}

bool CKestrunePlay5Doc::OnCommand(int id) {
  // A disabled command returns false, just like an unknown id.
  if (!IsCommandEnabled(id)) return false;
  switch (id) {
    case kCmdConnect: OnFileConnect(); return true;
    case kCmdOpenArchive: OnOpenArchive(); return true;
    case kCmdFileNew: OnFileNew(); return true;
    case kCmdFileOpen: OnFileOpen(); return true;
    case kCmdClearAllEntries: OnClearAllEntries(); return true;
    case kCmdSaveConnectionState: OnSaveConnectionState(); return true;
    case kCmdSaveCueListAudio: OnSaveCueListAudioAs(); return true;
    case kCmdEmailCueListAudio: OnEmailCueListAudio(); return true;
    case kCmdEmailOptions: OnEmailOptions(); return true;
    case kCmdPlay: OnPlaySegmentSelection(); return true;
    case kCmdStop: OnStop(); return true;
    case kCmdShowCueSelection: OnShowCueSelection(); return true;
    case kCmdCueListChanged: return true;  // the cue list reports through OnCueListChanged
    default: return false;
  }
}

void CKestrunePlay5Doc::OnFileNew() {
  if (!SaveModified()) return;
  (void)OnNewDocument();
}

void CKestrunePlay5Doc::OnFileOpen() {
  if (!SaveModified()) return;
  FileDialogRequest request;
  request.defaultExtension = "ap3";
  request.filter = kOpenFileFilter;
  const std::optional<std::string> path = host_.RunFileDialog(request);
  // A cancelled dialog gives no path, and nothing is opened.
  if (path) (void)OpenPath(*path);
}

void CKestrunePlay5Doc::OnClearAllEntries() {
  // Clears at once after a yes, without offering to save the cue list.
  if (AskYesNo("Clear all entries?")) DeleteContents();
}

void CKestrunePlay5Doc::OnOpenArchive() {
  if (!SaveModified()) return;
  // Without a remote source the command connects instead of opening the archive dialog.
  if (!IsRemote()) {
    OnFileConnect();
    return;
  }
  (void)RunOpenArchiveDialog();
}

bool CKestrunePlay5Doc::RunOpenArchiveDialog() {
  // The dialog starts from the settings, the known archive names and the current day mask.
  OpenArchiveDlgModel model(AppSettings(), archives_, filter_.GetDayMask());
  if (!host_.RunOpenArchiveDialog(model)) return false;
  // The user's choice replaces whatever a link or a file had asked for.
  moments_.Forget();
  OpenArchiveWith(model.Accept());
  return true;
}

void CKestrunePlay5Doc::OpenArchiveWith(const OpenArchiveChoice& choice) {
  archiveName_ = choice.archive;
  rangeCode_ = choice.rangeCode;
  rangeStart_ = choice.rangeStart;
  rangeEnd_ = choice.rangeEnd;
  filter_.SetFilter(choice.dayMask, choice.fromSeconds, choice.toSeconds);
  // The old entries are cleared after the new filter is set and before the source attaches to the
  // new archive.
  DeleteContents();
  // Without a source only the choice is stored.
  if (source_ != nullptr) (void)source_->AttachToArchive(archiveName_);
}

void CKestrunePlay5Doc::SetDateRange(int code, int64_t start, int64_t end) {
  // Only stores the range; nothing is reloaded here.
  rangeCode_ = code;
  rangeStart_ = start;
  rangeEnd_ = end;
}

void CKestrunePlay5Doc::OnCueListChanged(bool hasEntries) {
  cueListHasEntries_ = hasEntries;
  // modified_ follows whether the cue list has entries, so an emptied list no longer asks to be
  // saved.
  modified_ = hasEntries;
}

// --- Selections and the player -------------------------------------------------------------

void CKestrunePlay5Doc::SelectSegmentEntry(const CLoggerSegmentEntry* entry) {
  segmentSelection_ = entry;
  // The player panel is updated even for a null entry.
  host_.ShowInPlayerPanel(entry, nullptr);
  if (entry != nullptr) {
    MachineSelect(entry, kKindSegmentList);
  } else {
    // Clearing a selection stops whatever the machine is running.
    MachineStop();
  }
}

void CKestrunePlay5Doc::ShowMoment(size_t row, uint32_t offsetMs) {
  if (row >= entries_.size()) return;
  // The pointer into entries_ stays valid only until entries_ changes; DeleteContents nulls the
  // selections before it clears the list.
  const CLoggerSegmentEntry* entry = &entries_[row];
  host_.ShowInSegmentList(entry);
  SelectSegmentEntry(entry);
  host_.PlaceCaret(offsetMs);
}

void CKestrunePlay5Doc::SelectCueEntry(const CLoggerSegmentEntry* entry) {
  cueSelection_ = entry;
  if (entry != nullptr) {
    MachineSelect(entry, kKindCueList);
  } else {
    MachineStop();
  }
}

void CKestrunePlay5Doc::SelectPanelEntry(const CLoggerSegmentEntry* entry) {
  panelSelection_ = entry;
  if (entry != nullptr) {
    MachineSelect(entry, kKindPanel);
  } else {
    MachineStop();
  }
}

void CKestrunePlay5Doc::OnPlaySegmentSelection() {
  host_.ShowInPlayerPanel(segmentSelection_, nullptr);
  if (segmentSelection_ != nullptr) {
    MachineSelect(segmentSelection_, kKindSegmentList);
  } else {
    MachineStop();
  }
  // Play is requested even when there is no selection, right after the stop.
  MachinePlay(kKindSegmentList);
}

void CKestrunePlay5Doc::PlayCueSelection() {
  // Showing the cue selection first puts its parent in the segment list and the player panel
  // before play starts.
  OnShowCueSelection();
  MachinePlay(kKindCueList);
}

void CKestrunePlay5Doc::PlayPanelSelection() { MachinePlay(kKindPanel); }

void CKestrunePlay5Doc::OnStop() { MachineStop(); }

void CKestrunePlay5Doc::OnShowCueSelection() {
  if (cueSelection_ == nullptr) return;
  const CLoggerSegmentEntry* parent = cueSelection_->GetParent();
  // The segment selection becomes the cue entry's parent, or the cue entry itself when it has
  // none; the machine is not told.
  segmentSelection_ = parent != nullptr ? parent : cueSelection_;
  host_.ShowInSegmentList(segmentSelection_);
  host_.ShowInPlayerPanel(segmentSelection_, cueSelection_);
}

// While a file job is open its rate is reported; otherwise the player sink's rate is.
double CKestrunePlay5Doc::GetDataRate() const { return fileJob_.IsOpen() ? fileJob_.GetRate() : playerSink_.GetRate(); }

void CKestrunePlay5Doc::SetVolume(int percent) {
  if (player_ == nullptr) return;
  percent = std::clamp(percent, 0, 100);
  // Example: 50 percent gives 50 * 65535 / 100 = 32767.
  player_->SetVolume(static_cast<uint16_t>(percent * 0xFFFF / 100));
}

void CKestrunePlay5Doc::GetMeterRange(int16_t& low, int16_t& high) {
  low = 0;
  high = 0;
  // Both limits stay 0 without a player.
  if (player_ != nullptr) player_->GetMeterRange(low, high);
}

uint16_t CKestrunePlay5Doc::GetLevel() {
  uint16_t left = 0;
  uint16_t right = 0;
  // Gives 0 without a player or when reading the levels fails; otherwise the louder of the two
  // channels.
  if (player_ == nullptr || !player_->GetLevels(left, right)) return 0;
  return std::max(left, right);
}

uint32_t CKestrunePlay5Doc::GetPlayedTime() { return player_ != nullptr ? player_->GetPlayedTime() : 0; }

bool CKestrunePlay5Doc::IsPlayerPlaying() { return player_ != nullptr && player_->IsPlaying(); }

std::shared_ptr<const LevelEnvelope> CKestrunePlay5Doc::GetLevelEnvelope(const CLoggerSegmentEntry& entry) {
  // Looked up by the entry's segment, so entries cut from the same segment share one envelope
  // whatever their offset and length.
  return levels_.Get(entry.GetSegment(), LevelSource());
}

// --- State ---------------------------------------------------------------------------------

std::string CKestrunePlay5Doc::GetArchiveListText() const {
  std::string text;
  // Each name is followed by '|', including the last one; no archives gives an empty text.
  for (const std::string& name : archives_) text += name + "|";
  return text;
}

// No source counts as not remote.
bool CKestrunePlay5Doc::IsRemote() const { return source_ != nullptr && source_->IsRemote(); }

}  // namespace kestrune
