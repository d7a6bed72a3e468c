// The audio source of a local archive audio file: a worker thread that plays the server's
// part, answering index and audio requests from the file through the same callbacks the
// server protocol produces. The window thread queues requests, releases or cancels audio
// sends, and opens and closes the source; the callbacks and the audio bytes come from the
// worker thread. Open fails for a file the reader does not recognise; an audio request for a
// segment that is not in the file is dropped without any callback; a cancelled send ends with
// AudioError(0, "Audio send was canceled").
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/IAudioSourceCallback.h"
#include "audio/IAudioSourceThread.h"
#include "cuelist/archivefile/CKestruneFileReader.h"
#include "foundation/CAppThread.h"
#include "foundation/Win32Event.h"
#include "foundation/Win32Queue4T.h"
#include "session/segments/CLoggerSegmentEntry.h"

class CFileSourceThread final : public CAppThread, public IAudioSourceThread {
 public:
  struct QueueItem {
    int kind = 0;  // 0 index request, 1 audio request
    int64_t from = 0;
    int64_t to = 0;
    int32_t a = 0;
    int32_t b = 0;
    CLoggerSegmentEntry entry;
  };

  // `target` receives every callback; it outlives the source.
  explicit CFileSourceThread(IAudioSourceCallback* target);
  ~CFileSourceThread() override;

  bool Open(const std::string& path) override;
  void Close() override;
  bool Login(const std::string&, const std::string&) override { return true; }
  bool RequestArchiveList() override;
  bool RequestIndex(int64_t from, int64_t to, int32_t a, int32_t b, int32_t c) override;
  bool RequestAudio(const CLoggerSegmentEntry& entry) override;
  void ReleaseAudio() override { go_.Set(); }
  bool StopAudio() override;
  bool IsRemote() override { return false; }
  void Release() override { delete this; }
  bool AttachToArchive(const std::string&) override { return true; }

 protected:
  void Run() override;

 private:
  void SendIndex();
  void SendAudio(const CLoggerSegmentEntry& entry);

  CKestruneFileReader reader_;
  IAudioSourceCallback* target_;
  std::atomic<bool> cancel_{false};
  Win32Event go_{false, false};
  Win32Queue4T<QueueItem> requests_{0};
};
