// A segment read from a SegmentHeader of an archive audio file: where its MP3 bytes lie, its
// stream format, skim flag, notes and the two reserved numbers kept from the file. Its duration
// follows from the data length by the stream format arithmetic. Copied field by field when the
// file source hands segments to the session. A plain value; any thread that owns it.
#pragma once

#include <cstdint>
#include <string>

#include "segments/ILoggerSegment.h"
#include "segments/Mp3StreamFormat.h"

namespace kestrune {

class CFileSegment : public ILoggerSegment {
 public:
  CFileSegment() = default;
  CFileSegment(int index, uint32_t dataLength, const Mp3StreamFormat& format, uint32_t reserved1,
               uint32_t reserved2, bool skim, const RelativeTime& start, uint32_t dataOffset,
               std::string notes);

  RelativeTime GetStartTime() const override { return start_; }
  bool IsSkim() const override { return skim_; }
  int GetFileIndex() const override { return index_; }
  std::string GetNotes() const override { return notes_; }
  uint32_t GetDuration() const override { return format_.GetMsForBytes(dataLength_); }

  uint32_t GetDataLength() const { return dataLength_; }
  uint32_t GetDataOffset() const { return dataOffset_; }
  const Mp3StreamFormat& GetFormat() const { return format_; }
  uint32_t GetReserved1() const { return reserved1_; }
  uint32_t GetReserved2() const { return reserved2_; }

 private:
  int index_ = -1;
  uint32_t dataLength_ = 0;
  Mp3StreamFormat format_;
  uint32_t reserved1_ = 0;
  uint32_t reserved2_ = 0;
  bool skim_ = false;
  RelativeTime start_;
  uint32_t dataOffset_ = 0;
  std::string notes_;
};

}  // namespace kestrune
