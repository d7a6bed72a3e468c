// Proleptic Gregorian calendar arithmetic shared by the time values and the zone record.
// Stands in for the file-time conversions: ticks are 100 ns since 1601-01-01 00:00, counted
// without any zone shift. Pure functions, callable from any thread.
#pragma once

#include <cstdint>

namespace kestrune::time_calendar {

inline constexpr int64_t kSecondTicks = 10'000'000;
inline constexpr int64_t kMinuteTicks = 60 * kSecondTicks;
inline constexpr int64_t kDayTicks = 86'400 * kSecondTicks;
// Days between 1601-01-01 and 1970-01-01.
inline constexpr int64_t kDays1601To1970 = 134'774;

// The file-time calendar covers 1601-01-01 up to the last day of 30827.
inline constexpr int kFirstYear = 1601;
inline constexpr int kLastYear = 30827;

constexpr bool IsLeapYear(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int DaysInMonth(int64_t year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) {
    return 0;
  }
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date (month 1-12, day 1-31); any year.
constexpr int64_t DaysFromCivil(int64_t year, int month, int day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;  // March = 0
  const int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + dayOfEra - 719'468;
}

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// Inverse of DaysFromCivil.
constexpr CivilDate CivilFromDays(int64_t days) {
  const int64_t z = days + 719'468;
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const int64_t dayOfEra = z - era * 146'097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 0 = Sunday; 1970-01-01 was a Thursday.
constexpr int WeekdayFromDays(int64_t days) {
  return static_cast<int>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
}

constexpr int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t q = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

// Ticks of the start of a day counted from 1970-01-01.
constexpr int64_t TicksOfDay(int64_t daysSince1970) {
  return (daysSince1970 + kDays1601To1970) * kDayTicks;
}

// Days since 1970-01-01 of the day that holds `ticks` (negative ticks included).
constexpr int64_t DayOfTicks(int64_t ticks) {
  return FloorDiv(ticks, kDayTicks) - kDays1601To1970;
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1601, 1, 1) == -kDays1601To1970);
static_assert(CivilFromDays(DaysFromCivil(2000, 2, 29)).day == 29);
static_assert(WeekdayFromDays(DaysFromCivil(1601, 1, 1)) == 1);  // a Monday

}  // namespace kestrune::time_calendar
