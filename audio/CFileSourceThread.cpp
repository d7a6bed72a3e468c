#include "audio/CFileSourceThread.h"

#include <vector>

#include "foundation/RelativeTime.h"
#include "foundation/TickCount.h"
#include "protocol/Client2MsgEnc.h"

namespace kestrune {

namespace {

constexpr const char* kUnreadableText = "The segment's audio cannot be read";

}  // namespace

CFileSourceThread::CFileSourceThread(ClientDispatcher& dispatcher)
    : CAppThread("CFileSourceThread"), dispatcher_(dispatcher) {}

CFileSourceThread::~CFileSourceThread() { Close(); }

bool CFileSourceThread::Open(const std::string& path) {
  if (!reader_.Open(path)) return false;
  closing_.store(false);
  (void)requests_.Open();
  if (!Start()) {
    requests_.Close();
    reader_.Close();
    return false;
  }
  return true;
}

void CFileSourceThread::Close() {
  {
    std::lock_guard hold(sendMutex_);
    closing_.store(true);
  }
  sendChanged_.notify_all();
  // Requests still queued are not carried out: the worker looks at the closing flag after
  // every request it takes.
  requests_.Close();
  Stop(0);
  reader_.Close();
}

bool CFileSourceThread::RequestArchiveList() {
  (void)StopAudio();
  return false;
}

bool CFileSourceThread::RequestIndex(int64_t from, int64_t to, int32_t a, int32_t b, int32_t) {
  QueueItem item;
  item.kind = 0;
  item.from = from;
  item.to = to;
  item.a = a;
  item.b = b;
  return requests_.Put(item);
}

bool CFileSourceThread::RequestAudio(const CLoggerSegmentEntry& entry) {
  QueueItem item;
  item.kind = 1;
  item.entry = entry;
  {
    std::lock_guard hold(sendMutex_);
    stoppedUpTo_ = lastTicket_;
    item.ticket = ++lastTicket_;
  }
  sendChanged_.notify_all();
  return requests_.Put(item);
}

void CFileSourceThread::ReleaseAudio() {
  {
    std::lock_guard hold(sendMutex_);
    go_ = true;
  }
  sendChanged_.notify_all();
}

bool CFileSourceThread::StopAudio() {
  {
    std::lock_guard hold(sendMutex_);
    stoppedUpTo_ = lastTicket_;
  }
  sendChanged_.notify_all();
  return true;
}

bool CFileSourceThread::Ended(uint64_t ticket) {
  std::lock_guard hold(sendMutex_);
  return closing_.load() || ticket <= stoppedUpTo_;
}

void CFileSourceThread::Run() {
  // A forwarder waiting for a free pooled message (the window side is not draining) gives up
  // once the source closes, as the connection thread's does when the connection stops.
  Client2MsgEnc::AbortWaitsWhen abandon(&closing_);
  while (IsRunning() && !closing_.load()) {
    QueueItem item;
    bool timedOut = false;
    if (!requests_.Get(item, kInfiniteMs, timedOut) || closing_.load()) return;
    if (item.kind == 0) {
      SendIndex();
    } else {
      SendAudio(item.entry, item.ticket);
    }
  }
}

void CFileSourceThread::SendIndex() {
  (void)dispatcher_.ArchiveIndexBegin(0, "OK");
  for (int i = 0; i < reader_.GetCount() && !closing_.load(); ++i) {
    (void)dispatcher_.ArchiveIndexItem(new CFileSegment(*reader_.GetSegment(i)));
  }
  (void)dispatcher_.ArchiveIndexEnd();
}

bool CFileSourceThread::Position(const CLoggerSegmentEntry& entry, int index, uint32_t& groupBytes, const char*& why) {
  const CFileSegment* segment = reader_.GetSegment(index);
  const uint32_t offsetMs = entry.GetOffset();
  const uint32_t durationMs = segment->GetDuration();
  // A stretch to the end of the segment is checked for its length in milliseconds like any
  // other, but sent through the segment's last byte: the byte count of a number of whole
  // groups falls short of frames with padding (417 or 418 bytes at 44.1 kHz and 128 kbit/s),
  // and the last frame would be lost.
  const bool toEnd =
      entry.GetLength() == CLoggerSegmentEntry::kToEnd || uint64_t(offsetMs) + entry.GetLength() >= durationMs;
  const uint32_t lengthMs = toEnd ? (offsetMs < durationMs ? durationMs - offsetMs : 0) : entry.GetLength();
  if (!reader_.OpenSegment(index, offsetMs, lengthMs, &groupBytes) || groupBytes == 0) {
    why = segment->GetFormat().GetGroupBytes() == 0 ? kUnreadableText
          : offsetMs > durationMs                   ? kPastTheEndText
                                                    : kTooShortText;
    return false;
  }
  if (toEnd && !reader_.OpenSegment(index, offsetMs, CLoggerSegmentEntry::kToEnd, nullptr)) {
    why = kUnreadableText;
    return false;
  }
  return true;
}

void CFileSourceThread::SendAudio(const CLoggerSegmentEntry& entry, uint64_t ticket) {
  if (Ended(ticket)) {
    (void)dispatcher_.AudioError(0, kCanceledText);
    return;
  }
  const ILoggerSegment* segment = entry.GetSegment();
  const int index = segment != nullptr ? segment->GetFileIndex() : -1;
  const CFileSegment* fileSegment = index >= 0 ? reader_.GetSegment(index) : nullptr;
  if (fileSegment == nullptr) {
    (void)dispatcher_.AudioError(kNoSegment, kNoSegmentText);
    return;
  }
  uint32_t groupBytes = 0;
  const char* why = nullptr;
  if (!Position(entry, index, groupBytes, why)) {
    (void)dispatcher_.AudioError(kCannotPosition, why);
    return;
  }
  {
    std::lock_guard hold(sendMutex_);
    go_ = false;  // a release meant for an earlier send does not start this one
  }

  RelativeTime start;
  int64_t startTicks = 0;
  if (start.SetPacked(entry.GetStartTime().GetPacked()) &&
      start.AddSeconds((static_cast<int64_t>(entry.GetOffset()) + 500) / 1000)) {
    startTicks = start.GetTicks();
  }
  const Mp3StreamFormat& format = fileSegment->GetFormat();
  (void)dispatcher_.AudioBegin(startTicks, format.bitrateCode, format.sampleRate, format.formatByte,
                               format.GetSamplesPerFrame() * format.GetFramesPerGroup(), groupBytes,
                               fileSegment->IsSkim(), false);
  {
    std::unique_lock hold(sendMutex_);
    sendChanged_.wait(hold, [&] { return go_ || closing_.load() || ticket <= stoppedUpTo_; });
  }
  if (Ended(ticket)) {
    if (!closing_.load()) (void)dispatcher_.AudioError(0, kCanceledText);
    return;
  }
  std::vector<uint8_t> piece(groupBytes);
  while (!Ended(ticket) && IsRunning()) {
    const uint32_t n = reader_.Read(piece.data(), groupBytes);
    if (n == 0) break;
    (void)dispatcher_.WriteAudio(piece.data(), n);
  }
  (void)dispatcher_.AudioEnd();
}

}  // namespace kestrune
