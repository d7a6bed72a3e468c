/*
 * Keeps a weekday bit mask and an inclusive seconds-of-day window, and tests a segment at two
 * points: its start and the start of its last whole second.
 */
#include "session/IndexFilter.h"

#include <utility>

namespace kestrune {

namespace {

uint32_t TimeOfDay(const BaseTime& time) {
  return static_cast<uint32_t>(time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond());
}

}  // namespace

void IndexFilter::SetFilter(uint32_t dayMask, uint32_t fromSeconds, uint32_t toSeconds) {
  // For example, SetFilter(mask, 7200, 3600) stores a window of 3600 to 7200.
  if (toSeconds < fromSeconds) std::swap(fromSeconds, toSeconds);
  dayMask_ = dayMask;
  from_ = fromSeconds;
  to_ = toSeconds;
}

void IndexFilter::GetFilter(uint32_t& dayMask, uint32_t& fromSeconds, uint32_t& toSeconds) const {
  dayMask = dayMask_;
  fromSeconds = from_;
  toSeconds = to_;
}

void IndexFilter::ResetFilter() {
  dayMask_ = kAllDays;
  from_ = 0;
  to_ = kDayEnd;
}

bool IndexFilter::Accept(const RelativeTime& start, uint32_t durationMs) const {
  const int startDay = start.GetDayOfWeek();
  // The start of the segment's last whole second: a segment of up to one second is tested at
  // its start only.
  const uint32_t lastMs = durationMs > 1000 ? durationMs - 1000 : durationMs;
  RelativeTime end = start;
  // For example, a segment of 5500 ms gives lastMs 4500, so end is start plus 4 s; a start that
  // cannot be shifted rejects the segment.
  if (!end.AddSeconds(lastMs / 1000)) return false;
  const int endDay = end.GetDayOfWeek();
  if (startDay < 1 || startDay > 7 || endDay < 1 || endDay > 7) return false;
  // For example, with kWeekdays a segment from Saturday 23:59:58 lasting 5 s touches Saturday and
  // Sunday, neither bit is set, so it is rejected.
  if ((dayMask_ & (1u << (startDay - 1))) == 0 && (dayMask_ & (1u << (endDay - 1))) == 0) return false;
  const uint32_t startTime = TimeOfDay(start);
  const uint32_t endTime = TimeOfDay(end);
  return (startTime >= from_ && startTime <= to_) || (endTime >= from_ && endTime <= to_);
}

}  // namespace kestrune
