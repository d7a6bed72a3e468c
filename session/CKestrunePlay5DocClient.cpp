// The server's replies and the connection's events (IClient2), on the window thread.
#include <memory>

#include "foundation/RelativeTime.h"
#include "protocol/ConnectionTexts.h"
#include "session/CKestrunePlay5Doc.h"

namespace kestrune {

namespace {

constexpr const char* kReadingIndexFormat = "Reading index %m-%d-%Y %H:%M:%S...";

}  // namespace

// Ignores the overflow's details, only hides the status text, and returns false.
bool CKestrunePlay5Doc::OnArrayOverflowError(const char*, uint32_t, uint32_t) {
  host_.HideStatus();
  return false;
}

// A nonzero code ends the index request: the awaited moment is dropped and the server's reply is
// shown. Zero resets both counters and empties the document before the items arrive.
bool CKestrunePlay5Doc::ArchiveIndexBegin(uint32_t code, const char* message) {
  if (code != 0) {
    moments_.Forget();
    host_.HideStatus();
    ReplyBox(code, message);
    return true;
  }
  acceptedCount_ = 0;
  indexItemCount_ = 0;
  DeleteContents();
  return true;
}

bool CKestrunePlay5Doc::ArchiveIndexEnd() {
  // The views learn the list is complete first; the status text then reads, for 12 of 40 items
  // kept by the filter, "Ready (12 of 40 segments)".
  Hint(kHintIndexComplete);
  host_.SetStatusText("Ready (" + std::to_string(acceptedCount_) + " of " + std::to_string(indexItemCount_) +
                      " segments)");
  indexStatusShown_ = true;
  host_.HideStatus();
  moments_.OnIndexComplete();
  return true;
}

// Only items of the requested index count toward the total that ArchiveIndexEnd shows. Items
// announced later come through ArchiveIndexNewItem, which neither counts them nor shows a status.
bool CKestrunePlay5Doc::ArchiveIndexItem(ILoggerSegment* segment) {
  ++indexItemCount_;
  return AddIndexItem(segment, true);
}

bool CKestrunePlay5Doc::ArchiveIndexNewItem(ILoggerSegment* segment) { return AddIndexItem(segment, false); }

bool CKestrunePlay5Doc::AddIndexItem(ILoggerSegment* segment, bool showStatus) {
  // Ownership is taken at once, so a null segment returns false and a segment the filter rejects
  // is deleted when `owned` leaves scope.
  std::unique_ptr<ILoggerSegment> owned(segment);
  if (!owned) return false;
  const RelativeTime start = owned->GetStartTime();
  if (showStatus) {
    char text[64];
    // The status text is shown only when formatting into the 64-byte buffer produced something.
    if (start.Format(kReadingIndexFormat, text, sizeof text) > 0) host_.ShowStatus(text);
  }
  // A rejected segment still returns true, so reading the index goes on.
  if (!filter_.Accept(start, owned->GetDuration())) return true;
  segments_.push_back(std::move(owned));
  // The entry points at the heap segment that segments_ owns, so the pointer stays valid when the
  // vector grows; it covers the segment from 0 to its end.
  entries_.emplace_back(segments_.back().get(), 0, CLoggerSegmentEntry::kToEnd, nullptr);
  ++acceptedCount_;
  return true;
}

bool CKestrunePlay5Doc::ArchiveListBegin(uint32_t code, const char* message) {
  // The list is cleared even on an error reply, so ArchiveListEnd then finds it empty unless a
  // named archive is attached.
  archives_.clear();
  if (code != 0) {
    host_.HideStatus();
    ReplyBox(code, message);
  }
  return true;
}

bool CKestrunePlay5Doc::ArchiveListEnd() {
  host_.HideStatus();
  // A connection-state file names the archive; one without an archive asks like a connect.
  if (connectionFile_ && !archiveName_.empty()) {
    host_.ShowStatus("Opening archive " + archiveName_ + "...");
    if (source_ != nullptr) (void)source_->AttachToArchive(archiveName_);
  } else if (!archives_.empty()) {
    // Otherwise the user chooses from the archives just listed.
    OnOpenArchive();
  } else {
    Box(connectiontext::kNoArchives);
  }
  return true;
}

bool CKestrunePlay5Doc::ArchiveListItem(const char* name) {
  // A null name is refused with false and adds nothing.
  if (name == nullptr) return false;
  archives_.emplace_back(name);
  return true;
}

// Archive status replies are not used here and report false.
bool CKestrunePlay5Doc::ArchiveStatus(uint64_t, uint64_t, uint32_t, uint16_t, uint16_t) { return false; }

bool CKestrunePlay5Doc::ArchiveStatusError(uint32_t, const char*) { return false; }

bool CKestrunePlay5Doc::AttachToArchiveResult(uint32_t code, const char* message) {
  if (code != 0) {
    moments_.Forget();
    host_.HideStatus();
    ReplyBox(code, message);
    return true;
  }
  // Success: the caption becomes e.g. "host - archive" and the index is requested for the
  // remembered date range.
  SetTitle(server_ + " - " + archiveName_);
  host_.ShowStatus("Retrieving archive index...");
  if (source_ != nullptr) {
    uint32_t mask = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    // The filter's day mask and time window go to the server as signed 32-bit values.
    filter_.GetFilter(mask, from, to);
    (void)source_->RequestIndex(rangeStart_, rangeEnd_, static_cast<int32_t>(mask), static_cast<int32_t>(from),
                                static_cast<int32_t>(to));
  }
  return true;
}

bool CKestrunePlay5Doc::AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                                   uint32_t, uint32_t groupBytes, bool skim, bool endFlag) {
  AudioSegmentInfo info;
  info.startTicks = startTicks;
  info.format.bitrateCode = static_cast<uint16_t>(bitrateCode);
  info.format.sampleRate = static_cast<uint16_t>(sampleRate);
  info.format.formatByte = formatByte;
  info.groupBytes = groupBytes;
  info.skim = skim;
  info.endFlag = endFlag;
  // From here on an AudioEnd belongs to this stream.
  awaitingAudioBegin_ = false;
  // Before the machine releases the bytes: the tap must know where they belong.
  levels_.StreamBegins(info);
  MachineAudioSegmentStart(info);
  return true;
}

bool CKestrunePlay5Doc::AudioEnd() {
  // The end of a stream stopped or replaced before the current request began: taken for the
  // current one, it would cut a save short by a whole entry after every stop.
  if (awaitingAudioBegin_) return true;
  levels_.StreamEnds();
  // The entry's audio has reached the file whole (the stream writes it before it ends).
  fileJob_.EndSegment();
  MachineAudioSegmentEnd();
  return true;
}

bool CKestrunePlay5Doc::AudioError(uint32_t code, const char* message) {
  // A zero code is no error and changes nothing.
  if (code == 0) return true;
  levels_.StreamFails();
  host_.HideStatus();
  // An open file job means a save or mail is running, and the refusal is handled per entry instead
  // of ending the segment and showing the reply.
  if (fileJob_.IsOpen()) {
    OnEntryRefused(code, message);
    return true;
  }
  MachineAudioSegmentEnd();
  ReplyBox(code, message);
  return true;
}

bool CKestrunePlay5Doc::ConnectResult(uint32_t code, const char* message) {
  // Any reply ends the login wait, so a later Cancel no longer disconnects on the first press.
  awaitingLogin_ = false;
  if (code != 0) {
    host_.HideStatus();
    ReplyBox(code, message);
    return true;
  }
  SetTitle(server_);
  host_.ShowStatus("Retrieving archive list...");
  // The mail settings are fetched only when the archive list request went out.
  if (source_ != nullptr && source_->RequestArchiveList()) email_.StartFetch(server_, user_, password_);
  return true;
}

bool CKestrunePlay5Doc::OnConnect() {
  // A file source needs no log-in. A remote one sends the stored digest, not the password.
  if (!IsRemote()) return true;
  host_.ShowStatus("Validating user...");
  (void)source_->Login(user_, loginDigest_);
  return true;
}

bool CKestrunePlay5Doc::OnConnectFailed() {
  Disconnect();
  host_.HideStatus();
  Box(connectiontext::kConnectFailed);
  return true;
}

bool CKestrunePlay5Doc::OnConnectInit() {
  host_.ShowStatus("Connecting to server...");
  return true;
}

bool CKestrunePlay5Doc::OnConnectionLost() {
  Disconnect();
  host_.HideStatus();
  Box(connectiontext::kLost);
  return true;
}

bool CKestrunePlay5Doc::OnConnectionRefused() {
  Disconnect();
  host_.HideStatus();
  Box(connectiontext::kRefused);
  return true;
}

// The server's version numbers are ignored.
bool CKestrunePlay5Doc::ServerVersionResult(uint32_t, uint32_t, uint32_t, uint32_t) { return true; }

}  // namespace kestrune
