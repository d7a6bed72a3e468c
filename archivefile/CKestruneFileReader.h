// Reads an archive audio file: checks the trailer and the index block, builds one CFileSegment
// per SegmentHeader, and delivers stretches of a segment's MP3 bytes, positioned by the stream
// format arithmetic alone.
//
// Open refuses (false, reader closed) anything that is not a consistent archive audio file: a
// trailer that does not match, an index block larger than the file, a segment count that does
// not fill the index block exactly, or segment bytes outside the data part. Nothing is allocated
// for the segments before those checks pass. ErrorString() then says what was wrong.
//
// Used by one thread at a time (opened on the main thread, read by the file source thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archivefile/CKestruneFile.h"
#include "segments/CFileSegment.h"

namespace kestrune {

class CKestruneFileReader : public CKestruneFile {
 public:
  CKestruneFileReader() = default;
  CKestruneFileReader(const CKestruneFileReader&) = delete;
  CKestruneFileReader& operator=(const CKestruneFileReader&) = delete;
  ~CKestruneFileReader();

  [[nodiscard]] bool Open(const std::string& path);
  void Close();

  int GetCount() const { return int(segments_.size()); }
  // The segment at `index`, owned by the reader; null when there is none.
  const CFileSegment* GetSegment(int index) const;

  // Positions on `lengthMs` milliseconds of segment `index` starting `offsetMs` into it, in
  // whole frame groups. False when there is no such segment, the offset lies beyond its end,
  // the length is shorter than about four frames, the segment has no usable stream format, or
  // the file cannot be positioned. `groupBytesOut`, when given, receives the group bytes.
  [[nodiscard]] bool OpenSegment(int index, uint32_t offsetMs, uint32_t lengthMs,
                                 uint32_t* groupBytesOut);
  // Positions on all of segment `index`'s bytes, whatever its stream format. False when there
  // is no such segment.
  [[nodiscard]] bool OpenSegmentData(int index);

  // Delivers up to `size` bytes of the current stretch; 0 when none is current, it is used up
  // or the file cannot be read (ErrorString() then says why).
  uint32_t Read(void* buffer, uint32_t size);

  // What the last failed Open, OpenSegment, OpenSegmentData or Read found wrong, for example
  // "truncated index at byte 1234" or "Permission denied". Open and the OpenSegment calls clear
  // it, so it stays empty while a stretch is read without fault.
  const std::string& ErrorString() const { return error_; }

 private:
  [[nodiscard]] bool ReadIndex(uint64_t fileSize);
  // Reads `size` bytes at `offset` of the file; false (with the error set) when they are not all there.
  [[nodiscard]] bool ReadAt(uint64_t offset, uint8_t* out, size_t size, const char* what);
  bool Failed(std::string text);

  int fd_ = -1;
  std::vector<CFileSegment> segments_;
  const CFileSegment* current_ = nullptr;
  uint64_t position_ = 0;
  uint64_t remaining_ = 0;
  std::string error_;
};

}  // namespace kestrune
