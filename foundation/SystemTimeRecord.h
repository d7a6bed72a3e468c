// The broken-down local date and time record: eight unsigned 16-bit numbers in the order
// year, month (1-12), day of the week (0 = Sunday), day of the month, hour, minute, second,
// millisecond. It is also the layout of the dates in the protocol log.
#pragma once

#include <cstdint>

namespace kestrune {

struct SystemTimeRecord {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;

  bool operator==(const SystemTimeRecord&) const = default;
};

// The current local wall-clock time, weekday and milliseconds included. Any thread. Fields
// stay 0 if the clock cannot be broken down into local time.
SystemTimeRecord GetLocalSystemTime();

}  // namespace kestrune
