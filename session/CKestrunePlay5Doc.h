// The player's one document: the user's session with a logger server or a local archive audio
// file. It holds the connection parameters, the audio source, the archive list, the chosen
// archive with its date range and filter, the index (segments with one whole-segment entry
// each), the three selections and the player; it turns commands into requests and server
// replies (IClient2) into state, and both into what the host shows (boxes, status dialog,
// titles, status-bar text, view hints).
//
// Everything runs on the window thread: server replies arrive through the client message
// queue drained there, worker threads reach the document only through the host's
// PostDocEvent (OnDocEvent then runs on the window thread).
//
// The document owns the play/save machine (play a selection, play through a list, save or mail
// the cue list) and carries out its actions (IPlaySaveOut, CKestrunePlay5DocPlaySave.cpp); it
// owns the cue list model and answers what the list asks of the session (ICueListOwner). Its
// parts: the file a save or a mail writes (FileJob), the email delivery with its two workers,
// the settings fetch after each log-in and the send worker of a mail (EmailDelivery,
// CKestrunePlay5DocEmail.cpp). Closing the document stops what the machine runs (a save is
// finished with an index of what was written) and ends both workers.
//
// Failure: every failure the user must know of is a box through the host; operations that
// can fail return false as well.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AdapterIWrite1ToPlayer.h"
#include "audio/IAudioSourceThread.h"
#include "audio/IMp3Player3.h"
#include "cuelist/CueListModel.h"
#include "cuelist/ICueListOwner.h"
#include "cuelist/IDocEventPoster.h"
#include "cuelist/IMessageBoxes.h"
#include "cuelist/IPlaySaveOut.h"
#include "cuelist/MyPlaySave.h"
#include "foundation/ReleasePtr.h"
#include "foundation/Result.h"
#include "mail/EmailJob.h"
#include "protocol/Client2WriteMsg.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/IClient2.h"
#include "protocol/KestruneRPCCli.h"
#include "segments/AudioSegmentInfo.h"
#include "segments/CLoggerSegmentEntry.h"
#include "segments/ILoggerSegment.h"
#include "session/EmailDelivery.h"
#include "session/FileJob.h"
#include "session/IDocumentHost.h"
#include "session/IndexFilter.h"
#include "session/LevelEnvelopes.h"
#include "session/SoundSeek.h"
#include "session/MomentNavigator.h"

namespace kestrune {

struct OpenArchiveChoice;

class CKestrunePlay5Doc final : public IClient2, public IPlaySaveOut, public ICueListOwner {
 public:
  // Command ids of the menus, toolbars and accelerators the document handles.
  enum Command : int {
    kCmdConnect = 32776,
    kCmdOpenArchive = 32778,
    kCmdFileNew = 57600,
    kCmdFileOpen = 57601,
    kCmdClearAllEntries = 32804,
    kCmdSaveConnectionState = 32808,
    kCmdSaveCueListAudio = 57604,
    kCmdEmailCueListAudio = 32809,
    kCmdEmailOptions = 32811,
    kCmdPlay = 32780,
    kCmdStop = 32771,
    kCmdShowCueSelection = 32799,
    kCmdCueListChanged = 32784,
  };
  // Document events (PostDocEvent code).
  enum DocEvent : int {
    kEventStartup = 0,
    kEventCancel = 1,
    kEventFirstCueEntry = 2,  // argument: the run that asked (see runSerial_)
    kEventNextEntry = 3,      // argument: that run << 2 | the kind of list
    kEventEmailSending = 6,
    kEventEmailFailed = 7,
    kEventEmailSent = 8,
    kEventEmailSettings = 9,  // argument: the settings fetch's serial number
    kEventFileWriteFailed = 10,  // argument: the save's serial number
    kEventSoundDeviceFailed = 11,  // the player's thread: its sound device failed
  };
  // Selection kinds.
  enum Kind : int { kKindSegmentList = 0, kKindCueList = 1, kKindPanel = 2 };

  static constexpr const char* kNotConnected = "<Not connected>";
  // Status texts of a mail: while it is sent, and after one that did not go out.
  static constexpr const char* kSendingEmail = EmailDelivery::kSendingEmail;
  static constexpr const char* kEmailNotSent = EmailDelivery::kEmailNotSent;
  // The status bar's text when it has nothing else to tell.
  static constexpr const char* kReady = "Ready";
  static constexpr int kDefaultOutputDevice = -1;

  // `host` shows what the document tells; `dispatcher` and `client` carry server replies and
  // requests (the process-wide ones unless a test or tool gives its own). All outlive the
  // document. The start-up-pending flag is set.
  explicit CKestrunePlay5Doc(IDocumentHost& host, ClientDispatcher& dispatcher = ClientDispatcher::Instance(),
                             KestruneRPCCli& client = KestruneRPCCli::Instance());
  ~CKestrunePlay5Doc() override;
  CKestrunePlay5Doc(const CKestrunePlay5Doc&) = delete;
  CKestrunePlay5Doc& operator=(const CKestrunePlay5Doc&) = delete;

  // The client message queue the window side drains: replies still queued from a source the
  // document has closed are dropped from it, so they never act on the next one. Null: none.
  void SetClientQueue(Client2MsgQueue* queue) { clientQueue_ = queue; }

  // --- Document operations -----------------------------------------------------------------
  // A new, empty, unconnected document (also Ctrl+N): disconnects, clears, title
  // "<Not connected>". The first call also builds the player; false (after the box "Error:
  // Unable to obtain player instance!") when it cannot be built: the program then ends.
  [[nodiscard]] bool OnNewDocument();
  // Opens `path`: while start-up is pending only records it. Otherwise disconnects and clears,
  // then opens a connection-state file (".apcf", any case), which reports its own failures, or
  // a local archive audio file; false when the file source refuses the file.
  [[nodiscard]] bool OnOpenDocument(const std::string& path);
  // Stops what the machine runs (a save or mail in progress leaves a file with an index of what
  // was written; a send in flight is abandoned), ends the email workers, stops and closes the
  // source and the player.
  void OnCloseDocument();
  // Stops what the machine runs, deletes every segment and entry, clears the selections and
  // sends hint 3 (the cue list empties too); nothing when the lists are empty already. The
  // status bar's counts of an index ("Ready (K of N segments)") go back to "Ready" either way.
  void DeleteContents();
  // Asked before the document's contents are replaced: true to go on, false to keep them. When
  // the user chooses to save, it answers once the save has ended: false when it did not start
  // or failed (the cue list is kept).
  [[nodiscard]] bool SaveModified();
  // Opening a file from the user's side (a dropped file; kestrune-cli's --file), as Open File
  // does: SaveModified, then OnOpenDocument; the title becomes the file's name, or "Unable to
  // open file PATH" is shown (after the connection file's own box, if it has one).
  [[nodiscard]] bool OpenDocumentFile(const std::string& path);
  // A file named on a command line, at start-up or by a later start: SaveModified, then the
  // boxes of start-up ("File PATH was not found! ...", "Unable to open file PATH! Not recognized
  // as a Kestrune file."; a connection-state file reports its own failures); the title becomes
  // an audio file's name.
  [[nodiscard]] bool OpenCommandLineFile(const std::string& path);

  // --- Commands --------------------------------------------------------------------------------
  bool IsCommandEnabled(int id) const;
  // Runs command `id`; false when the document does not handle it (or it is disabled).
  bool OnCommand(int id);
  void OnFileConnect();
  void OnOpenArchive();
  void OnFileOpen();
  void OnFileNew();
  void OnClearAllEntries();
  void OnSaveConnectionState();
  void OnPlaySegmentSelection();
  void OnStop();
  void OnShowCueSelection();
  // Save Cue List Audio As: the save dialog, then the machine writes the cue list to the file.
  void OnSaveCueListAudioAs();
  // Writes the cue list to `path` without a dialog (for saving); false when the file cannot be
  // opened (after the box) or the machine is not idle afterwards to take the save.
  [[nodiscard]] bool SaveCueListTo(const std::string& path);
  // Email Cue List Audio: the send dialog, then the machine writes the attachment and mails it.
  void OnEmailCueListAudio();
  void OnEmailOptions();

  // --- Connections -------------------------------------------------------------------------------
  // Connects with known parameters (start-up); an empty password is asked for in the login
  // dialog (false when cancelled). False also when the connection cannot be started, the user
  // name is longer than the server accepts or the user keeps the current contents.
  [[nodiscard]] bool ConnectWithParameters(const std::string& server, const std::string& user,
                                           const std::string& password);
  // Closes the source (if any): status hidden, title "<Not connected>".
  void Disconnect();
  // Connects as the connection-state file at `path` says; false (after its box) when the file
  // cannot be read, names a user or archive longer than the server accepts, the password is
  // not given or the connection cannot be started.
  [[nodiscard]] bool OpenConnectionFile(const std::string& path);
  // Writes the session's connection state to exactly `path` (no dialog, no path rules); the
  // reason when it cannot be written. With `momentMs` the file names that moment
  // too, and its range is the local day holding it (range code 0), so that it opens there
  // whenever it is opened; it needs the archive.
  Result<> WriteConnectionState(const std::string& path, bool savePassword, bool saveArchive,
                                std::optional<int64_t> momentMs = std::nullopt) const;
  // Registers ".apcf" with the desktop before a connection file is written; a failure is a
  // warning box, and saving goes on.
  void RegisterConnectionFileType();
  // Connects to `login`'s server as `login`'s user and opens `choice` once the archive list has
  // arrived, without the Open Archive dialog (a link). False when a name is longer than the
  // server accepts or the connection cannot be started (after its box).
  [[nodiscard]] bool ConnectToArchive(const LoginValues& login, const OpenArchiveChoice& choice);
  // The session is logged in to `server` (the same host and port) and has its archive list.
  bool IsLoggedInTo(const std::string& server) const;

  // --- Moments -----------------------------------------------------------------------------
  // Links and the moments of connection files (MomentNavigator).
  MomentNavigator& Moments() { return moments_; }
  const MomentNavigator& Moments() const { return moments_; }
  // Selects row `row` in the segment list, shows its entry in the player panel and puts the
  // caret `offsetMs` into it (Go to date and time, a link, a connection file's moment).
  void ShowMoment(size_t row, uint32_t offsetMs);

  // --- Selections and the player ------------------------------------------------------------
  void SelectSegmentEntry(const CLoggerSegmentEntry* entry);
  void SelectCueEntry(const CLoggerSegmentEntry* entry) override;
  void SelectPanelEntry(const CLoggerSegmentEntry* entry);
  void PlayCueSelection() override;
  void PlayPanelSelection();
  // kbit/s of the audio now flowing (the player sink's count); 0.0 when none.
  double GetDataRate() const;
  void SetVolume(int percent);
  // The playback speed (percent, 50-200, the pitch kept) and the skipping of silences quieter
  // than `thresholdDb` dBFS; both take effect in what is playing and stay for what follows.
  // Saving and mailing are not touched: they write the recorded audio.
  void SetPlaybackSpeed(int percent);
  void SetSkipSilence(bool on, int thresholdDb);
  void GetMeterRange(int16_t& low, int16_t& high);
  uint16_t GetLevel();
  uint32_t GetPlayedTime();
  // The player still has a stream: playing, or playing out the end of a run.
  bool IsPlayerPlaying();
  // The level envelope of `entry`'s segment as far as it is known (null without a segment): a
  // local file's segment is measured on a worker from the first ask, a server's fills in as its
  // audio is played or saved. The same object for as long as the program runs; its revision
  // tells when it changed.
  [[nodiscard]] std::shared_ptr<const LevelEnvelope> GetLevelEnvelope(const CLoggerSegmentEntry& entry);
  // Takes what the level workers measured since into the envelopes (the panel's poll), and tries
  // a waiting Next/Previous sound again.
  void CollectLevelEnvelopes();
  // Next sound (`next`) or Previous sound from `caretMs` in the entry that covers [offsetMs,
  // offsetMs + lengthMs) of `envelope`'s segment: where the stretch begins, when the envelope
  // tells already. Where it is not known that far, the search waits for it while the envelope
  // fills in (a local file's worker, asked again when its last job failed; a server entry as it
  // plays and as it is fetched ahead on a connection of its own, in pieces); once found, the host
  // places the caret there (and the panel plays from there when playing). A later search or
  // CancelSoundSearch drops it and its fetch. A fetch that fails, or a local file that cannot be
  // read, ends the search: the status text says why and nothing moves.
  std::optional<uint32_t> FindSound(std::shared_ptr<const LevelEnvelope> envelope, uint32_t offsetMs,
                                    uint32_t lengthMs, uint32_t caretMs, bool next, uint16_t threshold);
  void CancelSoundSearch();
  [[nodiscard]] bool SoundSearchWaiting() const { return soundSeek_.Waiting(); }

  // --- Events and start-up -------------------------------------------------------------------
  // The event entry point (window thread).
  void OnDocEvent(int code, intptr_t argument);
  // The command line's server, user and password, used by start-up event 0.
  void SetStartupParameters(std::string server, std::string user, std::string password);
  bool IsStartupPending() const { return startup_.pending; }
  // A connection-state file: a name ending in ".apcf" in any case.
  static bool IsConnectionFilePath(const std::string& path);
  const std::string& GetPendingFile() const { return startup_.pendingFile; }

  // --- Archive selection ---------------------------------------------------------------------
  // The choice of the Open Archive dialog (or a caller acting for it): archive, range and
  // filter; clears the contents and attaches to the archive.
  void OpenArchiveWith(const OpenArchiveChoice& choice);
  // The range asked for when the index is requested next.
  void SetDateRange(int code, int64_t start, int64_t end);
  IndexFilter& GetFilter() { return filter_; }
  const IndexFilter& GetFilter() const { return filter_; }

  // --- State for the views ------------------------------------------------------------------
  const std::string& GetTitle() const { return title_; }
  const std::string& GetServer() const { return server_; }
  const std::string& GetUser() const { return user_; }
  const std::string& GetLoginDigest() const { return loginDigest_; }
  const std::string& GetArchiveName() const { return archiveName_; }
  const std::vector<std::string>& GetArchives() const { return archives_; }
  // Every archive name followed by "|".
  std::string GetArchiveListText() const;
  int GetRangeCode() const { return rangeCode_; }
  int64_t GetRangeStart() const { return rangeStart_; }
  int64_t GetRangeEnd() const { return rangeEnd_; }
  bool IsConnectionFile() const { return connectionFile_; }
  bool HasSource() const { return source_ != nullptr; }
  bool IsRemote() const;
  size_t GetSegmentCount() const { return segments_.size(); }
  const ILoggerSegment* GetSegment(size_t i) const { return segments_[i].get(); }
  // The whole-segment entry of segment i (stable while the contents are kept).
  const CLoggerSegmentEntry* GetEntry(size_t i) const { return &entries_[i]; }
  uint32_t GetAcceptedCount() const { return acceptedCount_; }
  uint32_t GetIndexItemCount() const { return indexItemCount_; }
  const CLoggerSegmentEntry* GetSegmentSelection() const { return segmentSelection_; }
  const CLoggerSegmentEntry* GetCueSelection() const { return cueSelection_; }
  const CLoggerSegmentEntry* GetPanelSelection() const { return panelSelection_; }
  bool IsIdle() const { return idle_; }
  // The play/save machine's state (PlaySave::State).
  int GetMachineState() const { return machine_.GetState(); }
  bool HasWriter() const { return fileJob_.IsOpen(); }
  // The bytes of audio the file being saved or prepared for a mail has taken; 0 without one.
  uint64_t GetBytesWritten() const { return fileJob_.BytesWritten(); }
  CueListModel& GetCueList() { return *cueList_; }
  EmailJob& GetEmailJob() { return email_.Job(); }
  // A settings fetch has been started and its result not yet applied.
  bool IsEmailSettingsFetchPending() const { return email_.IsFetchPending(); }
  bool IsModified() const { return modified_; }
  int GetCancelCount() const { return cancelCount_; }
  // A server connection has been opened and the log-in has had no answer yet: Cancel in the
  // status dialog (event 1) disconnects at once. Otherwise Cancel stops what the machine runs
  // and only every fourth one disconnects.
  bool IsAwaitingLogin() const { return awaitingLogin_; }

  // --- IClient2: server replies and connection events ---------------------------------------
  bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) override;
  bool ArchiveIndexBegin(uint32_t code, const char* message) override;
  bool ArchiveIndexEnd() override;
  bool ArchiveIndexItem(ILoggerSegment* segment) override;
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override;
  bool ArchiveListBegin(uint32_t code, const char* message) override;
  bool ArchiveListEnd() override;
  bool ArchiveListItem(const char* name) override;
  bool ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                     uint16_t status5) override;
  bool ArchiveStatusError(uint32_t code, const char* message) override;
  bool AttachToArchiveResult(uint32_t code, const char* message) override;
  bool AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                  uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) override;
  bool AudioEnd() override;
  bool AudioError(uint32_t code, const char* message) override;
  bool ConnectResult(uint32_t code, const char* message) override;
  bool OnConnect() override;
  bool OnConnectFailed() override;
  bool OnConnectInit() override;
  bool OnConnectionLost() override;
  bool OnConnectionRefused() override;
  bool ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3, uint32_t version4) override;

  // --- IPlaySaveOut: the play/save machine's actions -----------------------------------------
  bool NotifyIdle() override;
  bool NotifyPlay() override;
  bool NotifySave(const std::string& path) override;
  bool NotifyEmail() override;
  bool RequestAudioStart(const CLoggerSegmentEntry& entry) override;
  bool RequestAudioStop() override;
  bool RequestFirstCueEntry() override;
  bool RequestNext(int kind) override;
  bool UpdateEntry(const CLoggerSegmentEntry& entry, int kind) override;
  bool PlayerStart() override;
  bool PlayerStop() override;
  bool SendAudioToTarget() override;
  bool OpenFileSegment(const CLoggerSegmentEntry& entry, const AudioSegmentInfo& info) override;
  bool CloseFile() override;
  bool RequestEmailFile() override;
  bool PlayerFinish() override;
  bool AbortFile() override;

  // --- ICueListOwner (SelectCueEntry and PlayCueSelection above) ------------------------------
  // The cue list changed: the modified flag follows whether it holds entries.
  void OnCueListChanged(bool hasEntries) override;
  void OnCueEntryRemoved(const CLoggerSegmentEntry& entry) override;
  void CueEntryReached(const CLoggerSegmentEntry& entry, bool show) override;
  void SendMainCommand(int id) override;

 private:
  // The machine's boxes and the workers' events go through the host.
  class Boxes final : public IMessageBoxes {
   public:
    explicit Boxes(IDocumentHost& host) : host_(host) {}
    void ShowBox(std::string_view text, std::string_view caption) override;

   private:
    IDocumentHost& host_;
  };
  // What start-up is to do once the window is up (document event 0): the command line's
  // connection and the file named on it (or handed over by a later start meanwhile).
  struct StartupRequests {
    bool pending = true;
    bool done = false;
    std::string pendingFile;
    std::string server;
    std::string user;
    std::string password;
  };

  // Boxes and titles.
  void Box(const std::string& text, BoxKind kind = BoxKind::kError);
  static std::string ReplyText(uint32_t code, const char* message);
  void ReplyBox(uint32_t code, const char* message);
  bool AskYesNo(const std::string& text);
  void SetTitle(const std::string& title);

  // A user or archive name the server's requests cannot carry would never be sent: false after
  // the box naming the limit.
  bool NamesFitTheProtocol(const std::string& user, const std::string& archive);

  // Sources.
  // Closes the session and its contents and takes `login`'s server, user and password.
  void StartOver(const LoginValues& login);
  bool OpenRemoteSource();
  bool OpenFileSource(const std::string& path);
  void CloseSource();
  // Where the segments of the level envelopes come from now.
  [[nodiscard]] LevelEnvelopes::Source LevelSource() const;
  void DropStaleReplies();

  // Index.
  bool AddIndexItem(ILoggerSegment* segment, bool showStatus);
  bool RunOpenArchiveDialog();
  bool OpenPath(const std::string& path);
  void RunStartupRequests();
  void Cancel();

  // The play/save machine's events (CKestrunePlay5DocPlaySave.cpp).
  void MachineSelect(const CLoggerSegmentEntry* entry, int kind);
  void MachinePlay(int kind);
  void MachineStop();
  void MachineAudioSegmentStart(const AudioSegmentInfo& info);
  void MachineAudioSegmentEnd();
  void MachineEmailComplete();
  void OnFirstCueEntry(intptr_t run);
  void OnNextEntry(intptr_t argument);
  void NextSegmentListEntry();
  void Hint(int hint);
  void SetSink(IWrite1* sink);
  // A cue entry's audio refused while saving or mailing (an audio error reply).
  void OnEntryRefused(uint32_t code, const char* message);
  // The cue line (from 1) whose audio is being written.
  size_t CueLineBeingWritten() const;
  // Shows a file failure kept by the actions, once the machine has settled (and stops a mail
  // whose file failed).
  void ReportFileError();
  void OnFileWriteFailed(intptr_t serial);
  // The player's sound device could not be opened or failed: a run that plays stops, and the
  // status bar says why.
  void OnSoundDeviceFailed();
  // Start writing: opens the file job at `path` (for email: a new private file), stopping a
  // run first. False (after the box) when the file cannot be opened.
  bool OpenWriter(const std::string& path, bool forEmail);
  // The machine starts writing the file job: `text` in the status bar and the status dialog.
  bool StartWriting(const std::string& text);

  // Email (CKestrunePlay5DocEmail.cpp).
  void OnEmailEvent(int code, intptr_t argument);

  IDocumentHost& host_;
  ClientDispatcher& dispatcher_;
  KestruneRPCCli& client_;
  Client2MsgQueue* clientQueue_ = nullptr;

  // Connection.
  std::string server_;
  std::string user_;
  std::string password_;
  std::string loginDigest_;
  bool connectionFile_ = false;
  ReleasePtr<IAudioSourceThread> source_;
  std::string sourcePath_;                     // the local archive audio file open, if any
  bool awaitingLogin_ = false;                 // from Open of a remote source to its ConnectResult

  // Archive.
  std::vector<std::string> archives_;
  std::string archiveName_;
  int rangeCode_ = 1;
  int64_t rangeStart_ = 0;
  int64_t rangeEnd_ = 0;
  IndexFilter filter_;

  // Index: entries in a deque so that their addresses stay put while the index grows.
  std::vector<std::unique_ptr<ILoggerSegment>> segments_;
  std::deque<CLoggerSegmentEntry> entries_;
  uint32_t acceptedCount_ = 0;
  uint32_t indexItemCount_ = 0;
  bool indexStatusShown_ = false;  // the status bar counts the index ("Ready (K of N segments)")

  // Selections.
  const CLoggerSegmentEntry* segmentSelection_ = nullptr;
  const CLoggerSegmentEntry* cueSelection_ = nullptr;
  const CLoggerSegmentEntry* panelSelection_ = nullptr;

  // Play/save.
  Boxes boxes_{host_};
  MyPlaySave machine_{&boxes_};
  std::unique_ptr<IOneShotTimer> cueTimer_;
  std::unique_ptr<CueListModel> cueList_;
  bool idle_ = true;
  bool idleNotified_ = false;  // the first NotifyIdle (the machine's attachment) shows nothing
  ReleasePtr<IMp3Player3> player_;
  AdapterIWrite1ToPlayer playerSink_;
  int outputDevice_ = kDefaultOutputDevice;
  FileJob fileJob_{host_, kEventFileWriteFailed, [this](IWrite1* sink) { SetSink(sink); },
                   [this] {
                     return std::pair{CueLineBeingWritten(), cueList_->GetCount()};
                   }};
  // Between the connection and the sink installed (it measures the audio that streams by), so
  // it goes before the sinks do.
  LevelEnvelopes levels_;
  SoundSeek soundSeek_;
  // Since the last request (or the end of the last run) no stream has begun: an AudioEnd now
  // is an older stream's.
  bool awaitingAudioBegin_ = false;
  // Counts the machine's returns to IDLE: a traversal event names the run that posted it.
  uint32_t runSerial_ = 0;

  EmailDelivery email_{host_};
  StartupRequests startup_;

  // Links and moments.
  MomentNavigator moments_{*this, host_};

  // Misc.
  std::string title_;
  bool modified_ = false;
  bool cueListHasEntries_ = false;
  int cancelCount_ = 0;
};

}  // namespace kestrune
