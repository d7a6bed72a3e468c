#include "segments/CLoggerSegment.h"

namespace kestrune {

CLoggerSegment::CLoggerSegment(int64_t startTicks, uint32_t durationMs, bool skim)
    : duration_(durationMs), skim_(skim) {
  // A refused start keeps whatever the conversion left; the index still lists the segment.
  (void)start_.SetTicks(startTicks);
}

CLoggerSegment::CLoggerSegment(const RelativeTime& start, uint32_t durationMs, bool skim)
    : duration_(durationMs), skim_(skim), start_(start) {}

}  // namespace kestrune
