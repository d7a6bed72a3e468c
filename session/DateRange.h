// The date range presets of the archive selection and the local-day arithmetic behind them.
// A range is two calendar-second values (the C library's time value); the index request sends
// it to the server, the connection-state file and the Open Archive dialog compute it here.
//
// Day boundaries are local: "midnight" is the local date at 00:00:00 with the daylight-saving
// state left to the C library, so a day of a daylight-saving change has 23 or 25 hours.
// Pure functions of the local zone (read through the C library); any thread.
#pragma once

#include <cstdint>

namespace kestrune {

inline constexpr int kDateRangeSelected = 0;  // the chosen first and last date
inline constexpr int kDateRangeToday = 1;
inline constexpr int kDateRangeLast = 6;      // "Past year"
inline constexpr int kDateRangeCount = 7;

// The range list's text for a code 0..6 ("Selected dates...", "Today", ...); null otherwise.
const char* DateRangeText(int code);

// Codes 1..6: start = today's local midnight minus 0, 1, 3, 7, 31 or 365 days of 86400 s,
// end = now. False for any other code (0 included: its dates are the user's). The first form
// takes now from the clock.
[[nodiscard]] bool ComputeRange(int code, int64_t& start, int64_t& end);
[[nodiscard]] bool ComputeRange(int code, int64_t now, int64_t& start, int64_t& end);

// A calendar date of the local zone.
struct LocalDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31

  friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

// True for a real date from 1900 to 9999 (month 1..12, day within the month).
bool IsValidDate(const LocalDate& date);
// The local date of a calendar-second value; false when the library cannot convert it.
[[nodiscard]] bool LocalDateOf(int64_t seconds, LocalDate& date);
// The calendar seconds of `date` at the given local time of day, or -1 for an invalid date.
int64_t LocalDateTime(const LocalDate& date, int hour, int minute, int second);
// The first (00:00:00) and last (23:59:59) second of the local day of `seconds`; -1 when the
// value cannot be converted.
int64_t LocalDayStart(int64_t seconds);
int64_t LocalDayEnd(int64_t seconds);
// Seconds since local midnight of the wall-clock time of `seconds` (hour x 3600 + ...).
int64_t LocalTimeOfDay(int64_t seconds);

}  // namespace kestrune
