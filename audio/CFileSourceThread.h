// The audio source of a local archive audio file: a worker thread that plays the server's
// part, answering index and audio requests from the file exactly as the server's replies
// arrive: the index and audio announcements through the dispatcher's forwarders (queued, in
// order, for the window thread), the audio bytes through the dispatcher's WriteAudio into the
// installed sink on the worker thread.
//
// The window thread queues requests, releases or cancels audio sends, and opens and closes
// the source. Open fails for a file the reader does not recognise. An audio request the file
// cannot serve is answered with AudioError (kNoSegment for a segment that is not in the file,
// kCannotPosition for a stretch the reader cannot position on: past the segment's end, or
// shorter than it can position, about four frames); a cancelled send ends with
// AudioError(0, "Audio send was canceled"). A stretch that reaches the end of its segment
// (length kToEnd, or offset + length at or past the duration) is sent through the segment's
// last byte. Close wins in every order: it returns whatever the worker is doing, also while a
// forwarder waits for a free message because the window side is not draining.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "archivefile/CKestruneFileReader.h"
#include "audio/IAudioSourceThread.h"
#include "foundation/CAppThread.h"
#include "foundation/Win32Queue4T.h"
#include "protocol/ClientDispatcher.h"
#include "segments/CLoggerSegmentEntry.h"

namespace kestrune {

class CFileSourceThread final : public CAppThread, public IAudioSourceThread {
 public:
  static constexpr uint32_t kNoSegment = 5;
  static constexpr uint32_t kCannotPosition = 7;
  static constexpr const char* kNoSegmentText = "The segment is not in the file";
  static constexpr const char* kPastTheEndText = "The offset lies beyond the end of the segment";
  static constexpr const char* kTooShortText = "The stretch is too short to be played";
  static constexpr const char* kCanceledText = "Audio send was canceled";

  struct QueueItem {
    int kind = 0;  // 0 index request, 1 audio request
    int64_t from = 0;
    int64_t to = 0;
    int32_t a = 0;
    int32_t b = 0;
    CLoggerSegmentEntry entry;
    uint64_t ticket = 0;  // audio requests are numbered from 1 in the order made
  };

  // `dispatcher` receives every reply; it outlives the source.
  explicit CFileSourceThread(ClientDispatcher& dispatcher = ClientDispatcher::Instance());
  ~CFileSourceThread() override;

  bool Open(const std::string& path) override;
  void Close() override;
  bool Login(const std::string&, const std::string&) override { return true; }
  bool RequestArchiveList() override;
  bool RequestIndex(int64_t from, int64_t to, int32_t a, int32_t b, int32_t c) override;
  // Cancels the running send, then queues this one.
  bool RequestAudio(const CLoggerSegmentEntry& entry) override;
  void ReleaseAudio() override;
  // Cancels the running send and every one requested so far that has not started.
  bool StopAudio() override;
  bool IsRemote() override { return false; }
  void Release() override { delete this; }
  bool AttachToArchive(const std::string&) override { return true; }

 protected:
  void Run() override;

 private:
  void SendIndex();
  void SendAudio(const CLoggerSegmentEntry& entry, uint64_t ticket);
  // True when the send numbered `ticket` is to end (cancelled, or the source closes).
  bool Ended(uint64_t ticket);
  // Positions the reader on `entry`'s stretch; the reason (code and text) when it cannot.
  bool Position(const CLoggerSegmentEntry& entry, int index, uint32_t& groupBytes, const char*& why);

  CKestruneFileReader reader_;
  ClientDispatcher& dispatcher_;
  Win32Queue4T<QueueItem> requests_{0};

  // The cancel flag and the go event of a send, kept as numbers so that no order of
  // RequestAudio, StopAudio, ReleaseAudio and Close on the window thread and the worker taking
  // a request can lose a stop or a close.
  std::mutex sendMutex_;
  std::condition_variable sendChanged_;
  uint64_t lastTicket_ = 0;   // the newest audio request
  uint64_t stoppedUpTo_ = 0;  // requests up to this one are cancelled
  bool go_ = false;           // ReleaseAudio since the running send was announced
  // Set by Close before anything else; the worker's waits (go, a free pooled message) end.
  std::atomic<bool> closing_{false};
};

}  // namespace kestrune
