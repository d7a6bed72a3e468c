// A stretch of one segment: offset and length in milliseconds from the segment's start, its own
// notes and the entry it was cut from. Every segment-list line, cue-list line and waveform
// sub-selection is one. The entry owns neither its segment nor its parent; their owners keep
// them alive longer than the entry. A plain value; main thread (or a copy handed to a worker).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/RelativeTime.h"
#include "segments/ILoggerSegment.h"

namespace kestrune {

class CLoggerSegmentEntry {
 public:
  static constexpr uint32_t kToEnd = 0xFFFFFFFF;

  CLoggerSegmentEntry() = default;
  // Takes the notes from the segment and keeps offset + length within the segment's duration:
  // a length past the end (kToEnd included) is cut to the rest of the segment, and an offset
  // past the end is moved to the end.
  CLoggerSegmentEntry(const ILoggerSegment* segment, uint32_t offsetMs, uint32_t lengthMs,
                      const CLoggerSegmentEntry* parent);
  CLoggerSegmentEntry(const CLoggerSegmentEntry&) = default;
  CLoggerSegmentEntry& operator=(const CLoggerSegmentEntry&) = default;
  virtual ~CLoggerSegmentEntry() = default;

  // A stretch given relative to this entry, with this entry as its parent.
  CLoggerSegmentEntry MakeSubEntry(uint32_t offsetMs, uint32_t lengthMs) const;

  const ILoggerSegment* GetSegment() const { return segment_; }
  const CLoggerSegmentEntry* GetParent() const { return parent_; }
  uint32_t GetOffset() const { return offset_; }
  uint32_t GetLength() const { return length_; }
  const std::string& GetNotes() const { return notes_; }
  void SetNotes(std::string text) { notes_ = std::move(text); }

  // Offset from the parent's offset, or the offset itself without a parent.
  uint32_t GetRelativeOffset() const;
  // The segment's start, not moved by the offset; the default value without a segment.
  RelativeTime GetStartTime() const;
  bool IsSkim() const;

 private:
  const ILoggerSegment* segment_ = nullptr;
  const CLoggerSegmentEntry* parent_ = nullptr;
  uint32_t offset_ = 0;
  uint32_t length_ = 0;
  std::string notes_;
};

}  // namespace kestrune
