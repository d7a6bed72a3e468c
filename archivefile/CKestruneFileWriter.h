// Writes an archive audio file: the MP3 bytes of each segment as they arrive through Write, then
// on Close the index block (file header, one SegmentHeader per segment, trailer). Until Close the
// file is plain MP3, so an interrupted save is not mistaken for an archive audio file.
//
// One writer serves one file. Open, BeginSegment, EndSegment and Close run on the main thread;
// Write runs on the producing thread (connection or file source) while the main thread waits
// for the stream to end, never at the same time as the other calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archivefile/CKestruneFile.h"
#include "foundation/IWrite1.h"
#include "segments/AudioSegmentInfo.h"
#include "segments/CLoggerSegmentEntry.h"

class CKestruneFileWriter : public CKestruneFile, public IWrite1 {
 public:
  CKestruneFileWriter() = default;
  CKestruneFileWriter(const CKestruneFileWriter&) = delete;
  CKestruneFileWriter& operator=(const CKestruneFileWriter&) = delete;
  ~CKestruneFileWriter() override;  // finishes the file as Close does

  // Finishes any file still open, then creates or truncates `path`. False when the file cannot
  // be created. Keeps the first 32 characters of the server address for the file header.
  [[nodiscard]] bool Open(const std::string& path, std::string_view serverAddress);
  // As Open, but the file must not exist yet (a link in its place counts as existing): it is
  // created readable and writable by its owner only. For files that others must not read or
  // redirect, such as a mail attachment in a temporary folder.
  [[nodiscard]] bool OpenNew(const std::string& path, std::string_view serverAddress);

  // Ends the current segment and starts a new one at the current end of the data, described by
  // the cue entry (selection length, skim, notes) and the audio announcement (start, format).
  // Always true.
  bool BeginSegment(const CLoggerSegmentEntry& entry, const AudioSegmentInfo& info);

  // Appends MP3 bytes to the current segment. False when no file is open or the bytes could not
  // all be written; the offsets then stay as they were, every later Write fails too (the audio
  // after a gap would not be where the index says), and Close reports the failure.
  [[nodiscard]] bool Write(const void* data, uint32_t size) override;

  // Fixes the current segment's data length and queues its header for the index.
  void EndSegment();

  // Writes the index block right behind the audio and closes the file. True only when every
  // MP3 byte and the whole index reached the disk; false also when no file was open. Whatever
  // happens the writer ends up closed. When a write has failed, or the disk (or the file size
  // limit) leaves no room for the index, the file is still finished as an archive audio file
  // with an index of the audio it keeps: the segment that was being written keeps its whole
  // frame groups, and audio is given up from the end, by whole frame groups, until the index
  // fits. Only when not even an empty index fits is the file left as plain MP3.
  [[nodiscard]] bool Close();
  // Close for a save cut short by the user: as after a failed write, the segment being written
  // keeps its whole frame groups and segments that got no audio are left out.
  [[nodiscard]] bool CloseUnfinished();

  // Bytes offered to Write since Open, in kbit/s of elapsed time; 0.0 before the first byte.
  double GetRate();

  bool IsOpen() const { return fd_ >= 0; }

  // What the first failure since Open was, for example "No space left on device"; empty when
  // nothing has failed. Set by a failed Open, Write or Close; Open clears it.
  const std::string& ErrorString() const { return error_; }

 private:
  [[nodiscard]] bool OpenFile(const std::string& path, std::string_view serverAddress, int flags,
                              unsigned mode);
  [[nodiscard]] bool WriteAll(const uint8_t* data, size_t size, size_t& written);
  void SetError(std::string text);
  [[nodiscard]] bool Finish(bool unfinished);
  // Gives up `bytes` (at least) from the end of the indexed audio.
  void CutBack(uint64_t bytes);
  // End of the last indexed segment's audio.
  uint32_t DataEnd() const;

  int fd_ = -1;
  std::vector<SegmentHeader> headers_;
  std::optional<SegmentHeader> current_;
  uint32_t runningOffset_ = 0;
  uint32_t segmentBytes_ = 0;
  std::string serverAddress_;
  // Written by the producing thread, read by GetRate on the main thread.
  std::atomic<uint64_t> throughputBytes_{0};
  uint32_t startTick_ = 0;
  uint32_t lastTick_ = 0;
  bool running_ = false;
  bool failed_ = false;  // a data write failed since Open: the file is not a finished save
  std::string error_;
};
