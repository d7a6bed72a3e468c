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
// The play/save machine (play a selection, play through a list, save or mail the cue list)
// attaches to the document through the places marked "play/save machine" in
// CKestrunePlay5DocPlaySave.cpp: its events are sent from there, and the document's actions
// for it are to be added beside them. The cue list reports its size with OnCueListChanged.
//
// Failure: every failure the user must know of is a box through the host; operations that
// can fail return false as well.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AdapterIWrite1ToPlayer.h"
#include "audio/IAudioSourceThread.h"
#include "audio/IMp3Player3.h"
#include "audio/RemoteAudioSource.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/Client2WriteMsg.h"
#include "protocol/IClient2.h"
#include "protocol/KestruneRPCCli.h"
#include "session/DispatcherAudioSourceCallback.h"
#include "session/IDocumentHost.h"
#include "session/IndexFilter.h"
#include "session/segments/AudioSegmentInfo.h"
#include "session/segments/CLoggerSegmentEntry.h"
#include "session/segments/ILoggerSegment.h"

struct OpenArchiveChoice;

class CKestrunePlay5Doc final : public IClient2 {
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
    kEventFirstCueEntry = 2,
    kEventNextEntry = 3,  // argument: the kind of list
    kEventEmailSending = 6,
    kEventEmailFailed = 7,
    kEventEmailSent = 8,
  };
  // Selection kinds.
  enum Kind : int { kKindSegmentList = 0, kKindCueList = 1, kKindPanel = 2 };

  static constexpr const char* kNotConnected = "<Not connected>";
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
  // Stops and closes the source and the player.
  void OnCloseDocument();
  // Deletes every segment and entry, clears the selections and sends hint 3 (the cue list
  // empties too); nothing when the lists are empty already.
  void DeleteContents();
  // Asked before the document's contents are replaced: true to go on, false to keep them.
  [[nodiscard]] bool SaveModified();
  // Opening a file from the user's side (Open File, a dropped file, another start): SaveModified,
  // then OnOpenDocument; the title becomes the file's name, or "Unable to open file PATH" is
  // shown for an audio file that cannot be opened.
  [[nodiscard]] bool OpenDocumentFile(const std::string& path);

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
  // The cue list changed: the modified flag follows whether it holds entries.
  void OnCueListChanged(bool hasEntries);

  // --- Connections -------------------------------------------------------------------------------
  // Connects with known parameters (start-up); an empty password is asked for in the login
  // dialog (false when cancelled). False also when the connection cannot be started or the
  // user keeps the current contents.
  [[nodiscard]] bool ConnectWithParameters(const std::string& server, const std::string& user,
                                           const std::string& password);
  // Closes the source (if any): status hidden, title "<Not connected>".
  void Disconnect();
  // Connects as the connection-state file at `path` says; false (after its box) when the file
  // cannot be read, the password is not given or the connection cannot be started.
  [[nodiscard]] bool OpenConnectionFile(const std::string& path);
  // Writes the session's connection state to exactly `path` (no dialog, no path rules);
  // false with the reason when it cannot be written.
  [[nodiscard]] bool WriteConnectionState(const std::string& path, bool savePassword, bool saveArchive,
                                          std::string& error) const;

  // --- Selections and the player ------------------------------------------------------------
  void SelectSegmentEntry(const CLoggerSegmentEntry* entry);
  void SelectCueEntry(const CLoggerSegmentEntry* entry);
  void SelectPanelEntry(const CLoggerSegmentEntry* entry);
  void PlayCueSelection();
  void PlayPanelSelection();
  // kbit/s of the audio now flowing (the player sink's count); 0.0 when none.
  double GetDataRate() const;
  void SetVolume(int percent);
  void GetMeterRange(int16_t& low, int16_t& high);
  uint16_t GetLevel();
  uint32_t GetPlayedTime();

  // --- Events and start-up -------------------------------------------------------------------
  // The event entry point (window thread).
  void OnDocEvent(int code, intptr_t argument);
  // The command line's server, user and password, used by start-up event 0.
  void SetStartupParameters(std::string server, std::string user, std::string password);
  bool IsStartupPending() const { return startupPending_; }
  // The text that document event 7 (the email failed) shows; any thread, before posting it.
  void SetEmailErrorText(std::string text);
  // A connection-state file: a name ending in ".apcf" in any case.
  static bool IsConnectionFilePath(const std::string& path);
  const std::string& GetPendingFile() const { return pendingFile_; }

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
  bool IsModified() const { return modified_; }
  int GetCancelCount() const { return cancelCount_; }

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

 private:
  // Boxes and titles.
  void Box(const std::string& text, BoxKind kind = BoxKind::kError);
  void ReplyBox(uint32_t code, const char* message);
  bool AskYesNo(const std::string& text);
  void SetTitle(const std::string& title);

  // Sources.
  bool OpenRemoteSource();
  bool OpenFileSource(const std::string& path);
  void CloseSource();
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
  void OnFirstCueEntry();
  void OnNextEntry(int kind);
  void StartEmailSettingsFetch();
  void SaveCueListAudioAs();
  bool HasWriter() const { return false; }

  IDocumentHost& host_;
  ClientDispatcher& dispatcher_;
  KestruneRPCCli& client_;
  Client2MsgQueue* clientQueue_ = nullptr;
  DispatcherAudioSourceCallback fileCallback_{dispatcher_};

  // Connection.
  std::string server_;
  std::string user_;
  std::string password_;
  std::string loginDigest_;
  bool connectionFile_ = false;
  IAudioSourceThread* source_ = nullptr;
  std::unique_ptr<RemoteAudioSource> remote_;  // owned here: its Release does nothing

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

  // Selections.
  const CLoggerSegmentEntry* segmentSelection_ = nullptr;
  const CLoggerSegmentEntry* cueSelection_ = nullptr;
  const CLoggerSegmentEntry* panelSelection_ = nullptr;

  // Play/save.
  bool idle_ = true;
  IMp3Player3* player_ = nullptr;
  AdapterIWrite1ToPlayer playerSink_;
  int outputDevice_ = kDefaultOutputDevice;

  // Start-up.
  bool startupPending_ = true;
  bool startupDone_ = false;
  std::string pendingFile_;
  std::string startupServer_;
  std::string startupUser_;
  std::string startupPassword_;

  // Misc.
  std::string title_;
  bool modified_ = false;
  bool cueListHasEntries_ = false;
  int cancelCount_ = 0;
  std::mutex emailErrorLock_;
  std::string emailError_;
};
