// Writes an archive audio file: the MP3 bytes of each segment as they arrive through Write, then
// on Close the index block (file header, one SegmentHeader per segment, trailer). The bytes go
// into a new file beside the target (AtomicOutputFile), which Close renames over the target only
// once it is whole: until then whatever stood there is untouched and can still be read, even
// when it is the file the audio comes from. A file that does not come out whole keeps an index of
// what it holds and is put where it destroys nothing (or removed, as the caller chooses).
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
#include "foundation/AtomicOutputFile.h"
#include "foundation/IWrite1.h"
#include "segments/AudioSegmentInfo.h"
#include "segments/CLoggerSegmentEntry.h"

namespace kestrune {

class CKestruneFileWriter : public CKestruneFile, public IWrite1 {
 public:
  CKestruneFileWriter() = default;
  CKestruneFileWriter(const CKestruneFileWriter&) = delete;
  CKestruneFileWriter& operator=(const CKestruneFileWriter&) = delete;
  ~CKestruneFileWriter() override;  // finishes the file as Close does

  // Finishes any file still open, then starts the new file for `path` (AtomicOutputFile, with
  // `options`; by default only a regular file or a new name is taken, so that nothing can block
  // or be written into directly). False when it cannot be made; ErrorString() says why. Keeps
  // the first 32 characters of the server address for the file header.
  [[nodiscard]] bool Open(const std::string& path, std::string_view serverAddress,
                          const AtomicOutputFile::Options& options = kRegularFile);
  // As Open, for files that others must not read or redirect, such as a mail attachment in a
  // temporary folder: readable and writable by its owner only, and a link at `path` is replaced,
  // never followed.
  [[nodiscard]] bool OpenNew(const std::string& path, std::string_view serverAddress);

  static constexpr AtomicOutputFile::Options kRegularFile{false, false, true};
  static constexpr AtomicOutputFile::Options kPrivateFile{true, false, false};

  // Ends the current segment and starts a new one at the current end of the data, described by
  // the cue entry (selection length, skim, notes) and the audio announcement (start, format).
  // Always true.
  bool BeginSegment(const CLoggerSegmentEntry& entry, const AudioSegmentInfo& info);

  // Appends MP3 bytes to the current segment. False when no file is open or the bytes could not
  // all be written; the offsets then stay as they were, every later Write fails too (the audio
  // after a gap would not be where the index says), and Close reports the failure.
  [[nodiscard]] bool Write(const void* data, uint32_t size) override;

  // Fixes the current segment's data length and queues its header for the index: its audio has
  // come whole (a file finished unfinished keeps all of it).
  void EndSegment();

  // What becomes of a file that does not come out whole (cut short, or a write failed): kept
  // (AtomicOutputFile::KeepPartial: under the target's name when nothing stood there, else
  // beside it as NAME-partial.EXT), or removed.
  enum class Partial { kKeep, kRemove };

  // Writes the index block right behind the audio, closes the file and puts it in place. True
  // only when every MP3 byte and the whole index reached the disk and the file replaced the
  // target; false also when no file was open. Whatever happens the writer ends up closed. When
  // a write has failed, or the disk (or the file size limit) leaves no room for the index, the
  // file is still finished as an archive audio file with an index of the audio it keeps: the
  // segment that was being written keeps its whole frame groups, and audio is given up from the
  // end, by whole frame groups, until the index fits (only when not even an empty index fits is
  // it left as plain MP3); then `partial` decides where it goes.
  [[nodiscard]] bool Close(Partial partial = Partial::kKeep);
  // Close for a save cut short by the user: as after a failed write, the segment being written
  // keeps its whole frame groups and segments that got no audio are left out. True when the
  // file was kept (or removed) as `partial` says.
  [[nodiscard]] bool CloseUnfinished(Partial partial = Partial::kKeep);
  // Gives the file up: closed and removed, the target untouched.
  void Discard();

  // After Close: where the file is (the target, or the name a partial file was kept under);
  // empty when nothing was kept. The segments its index lists, and its size in bytes.
  const std::string& KeptPath() const { return kept_; }
  int IndexedSegments() const { return indexedSegments_; }
  uint64_t FileBytes() const { return fileBytes_; }
  // Whether a regular file stood at the target when it was opened.
  bool TargetExisted() const { return file_.TargetExisted(); }

  // Bytes offered to Write since Open, in kbit/s of elapsed time; 0.0 before the first byte.
  double GetRate();

  bool IsOpen() const { return fd_ >= 0; }

  // What the first failure since Open was, for example "No space left on device"; empty when
  // nothing has failed. Set by a failed Open, Write or Close; Open clears it.
  const std::string& ErrorString() const { return error_; }

 private:
  [[nodiscard]] bool WriteAll(const uint8_t* data, size_t size, size_t& written);
  void SetError(std::string text);
  [[nodiscard]] bool Finish(bool unfinished, Partial partial);
  // Writes the index block behind the data, giving up audio from the end until it fits; false
  // when any write failed (also when not even an empty index fit: `indexWritten` says).
  [[nodiscard]] bool WriteIndex(uint32_t dataEnd, bool& indexWritten);
  // Gives up `bytes` (at least) from the end of the indexed audio.
  void CutBack(uint64_t bytes);
  // End of the last indexed segment's audio.
  uint32_t DataEnd() const;

  AtomicOutputFile file_;
  int fd_ = -1;  // file_'s descriptor while open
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
  std::string kept_;
  int indexedSegments_ = 0;
  uint64_t fileBytes_ = 0;
};

}  // namespace kestrune
