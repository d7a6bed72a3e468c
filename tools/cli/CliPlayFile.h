// The local side of kestrune-cli play FILE. A stretch of an archive audio file goes the way the
// document plays a local file: the file source thread answers the request through the
// process-wide dispatcher, whose window side is a headless message thread here, and the audio
// bytes reach the player's sink on the source's thread. A plain MP3 file is streamed from disk
// in the pieces of the server's audio messages, never held in memory as a whole.
//
// The player is finished when the stretch has arrived and stopped when it cannot be served
// (the reason on standard error, Failed() true): the file source's audio error is printed as
// "TEXT (CODE)". Open, Start and Stop on the command's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "archivefile/CKestruneFileReader.h"
#include "audio/AdaptClient2ToAudioSourceCallback.h"
#include "audio/CFileSourceThread.h"
#include "audio/IMp3Player3.h"
#include "foundation/IWrite1.h"
#include "foundation/Result.h"
#include "protocol/HeadlessClientPump.h"

namespace kestrune {

struct FileStretchRequest {
  std::string file;
  int segment = 0;
  uint32_t offsetMs = 0;
  std::optional<uint32_t> lengthMs;
};

class FileStretch final : public IAudioSourceCallback {
 public:
  // Bytes of one piece of a plain MP3 file, as large as the server's audio messages.
  static constexpr uint32_t kPieceBytes = 1100;

  // `sink` takes the audio bytes, `player` is finished or stopped; both outlive the object.
  FileStretch(const FileStretchRequest& request, IWrite1& sink, IMp3Player3& player);
  ~FileStretch();
  FileStretch(const FileStretch&) = delete;
  FileStretch& operator=(const FileStretch&) = delete;

  // Checks what FILE holds without playing it: refuses what is not a regular file (a FIFO or a
  // device could block or never end), a missing segment, an offset past the segment's end, an
  // empty file, and a plain file in which the player's decoder finds no MPEG audio: why the file
  // cannot be played.
  Result<> Open();
  // Starts the transfer; false (with the reason printed) when it cannot start.
  [[nodiscard]] bool Start();
  // Ends the transfer and its threads.
  void Stop();
  // The player is not to be finished after this (the user interrupted).
  void Interrupt() { interrupted_.store(true); }
  bool Failed() const { return failed_.load(); }

  // The file source's replies, on the message thread.
  void ArchiveIndexBegin(int32_t, const std::string&) override {}
  void ArchiveIndexItem(std::unique_ptr<ILoggerSegment>) override {}
  void ArchiveIndexEnd() override {}
  void AudioBegin(int64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool) override;
  void AudioError(int32_t code, const std::string& text) override;
  void AudioEnd() override;
  void WriteAudio(const void* data, uint32_t size) override { (void)sink_.Write(data, size); }

 private:
  Result<> OpenPlain();
  void StreamPlain();
  void Fail(const std::string& text);

  const FileStretchRequest& request_;
  IWrite1& sink_;
  IMp3Player3& player_;
  ClientDispatcher& dispatcher_;
  CKestruneFileReader reader_;
  bool archive_ = false;
  CLoggerSegmentEntry entry_;
  std::ifstream plain_;
  std::thread producer_;
  CFileSourceThread* source_ = nullptr;
  AdaptClient2ToAudioSourceCallback adapter_{*this};
  HeadlessClientPump pump_{adapter_};
  bool pumpStarted_ = false;
  std::atomic<bool> failed_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> interrupted_{false};
};

}  // namespace kestrune
