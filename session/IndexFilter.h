// The index filter: which segments of an archive's index the session lists. A segment is kept
// when its first or its last day is one of the chosen weekdays and its start or the start of
// its last second falls within the time-of-day window. Only those two end points count: a
// segment that begins before the window and ends after it is dropped, and one that runs over
// midnight is kept when either of its days is chosen.
// A plain value; the session's, on the window thread.
#pragma once

#include <cstdint>

#include "foundation/RelativeTime.h"

namespace kestrune {

class IndexFilter {
 public:
  static constexpr uint32_t kAllDays = 127;       // bit d-1 for day d, 1 = Sunday ... 7 = Saturday
  static constexpr uint32_t kWeekdays = 62;       // Monday to Friday
  static constexpr uint32_t kWeekend = 65;        // Saturday and Sunday
  static constexpr uint32_t kDayEnd = 86400;      // the default window's end, seconds

  // A window given with to < from is stored with the two swapped: it never wraps past midnight.
  void SetFilter(uint32_t dayMask, uint32_t fromSeconds, uint32_t toSeconds);
  void GetFilter(uint32_t& dayMask, uint32_t& fromSeconds, uint32_t& toSeconds) const;
  uint32_t GetDayMask() const { return dayMask_; }
  uint32_t GetFrom() const { return from_; }
  uint32_t GetTo() const { return to_; }
  // All days, 0 to 86400.
  void ResetFilter();

  // The filter test for a segment with local start `start` lasting `durationMs`.
  bool Accept(const RelativeTime& start, uint32_t durationMs) const;

 private:
  uint32_t dayMask_ = kAllDays;
  uint32_t from_ = 0;
  uint32_t to_ = kDayEnd;
};

}  // namespace kestrune
