#include "segments/CLoggerSegmentEntry.h"

#include <algorithm>
#include <limits>

namespace kestrune {

CLoggerSegmentEntry::CLoggerSegmentEntry(const ILoggerSegment* segment, uint32_t offsetMs,
                                         uint32_t lengthMs, const CLoggerSegmentEntry* parent)
    : segment_(segment), parent_(parent), offset_(offsetMs), length_(lengthMs) {
  const uint32_t duration = segment ? segment->GetDuration() : 0;
  if (segment) notes_ = segment->GetNotes();
  // Without this an offset past the end would make "duration - offset" wrap and leave the
  // length unclamped, so the stretch would reach beyond the recording.
  offset_ = std::min(offset_, duration);
  length_ = std::min(length_, duration - offset_);
}

CLoggerSegmentEntry CLoggerSegmentEntry::MakeSubEntry(uint32_t offsetMs, uint32_t lengthMs) const {
  const uint32_t room = std::numeric_limits<uint32_t>::max() - offset_;
  return CLoggerSegmentEntry(segment_, offset_ + std::min(offsetMs, room), lengthMs, this);
}

uint32_t CLoggerSegmentEntry::GetRelativeOffset() const {
  if (!parent_) return offset_;
  return offset_ >= parent_->offset_ ? offset_ - parent_->offset_ : 0;
}

RelativeTime CLoggerSegmentEntry::GetStartTime() const {
  return segment_ ? segment_->GetStartTime() : RelativeTime();
}

bool CLoggerSegmentEntry::IsSkim() const { return segment_ && segment_->IsSkim(); }

}  // namespace kestrune
