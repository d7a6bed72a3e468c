#include "session/DateRange.h"

#include <ctime>

namespace kestrune {

namespace {

constexpr int64_t kDaySeconds = 86400;

bool BrokenDown(int64_t seconds, std::tm& out) {
  const auto value = static_cast<time_t>(seconds);
  return localtime_r(&value, &out) != nullptr;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

const char* DateRangeText(int code) {
  static constexpr const char* kTexts[kDateRangeCount] = {
      "Selected dates...", "Today", "Since yesterday", "Past 3 days", "Past week", "Past month", "Past year"};
  return code >= 0 && code < kDateRangeCount ? kTexts[code] : nullptr;
}

bool ComputeRange(int code, int64_t& start, int64_t& end) {
  return ComputeRange(code, static_cast<int64_t>(std::time(nullptr)), start, end);
}

bool ComputeRange(int code, int64_t now, int64_t& start, int64_t& end) {
  static constexpr int64_t kDaysBack[kDateRangeCount] = {0, 0, 1, 3, 7, 31, 365};
  if (code < kDateRangeToday || code > kDateRangeLast) return false;
  const int64_t midnight = LocalDayStart(now);
  if (midnight < 0) return false;
  start = midnight - kDaysBack[code] * kDaySeconds;
  end = now;
  return true;
}

bool IsValidDate(const LocalDate& date) {
  return date.year >= 1900 && date.year <= 9999 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= DaysInMonth(date.year, date.month);
}

bool LocalDateOf(int64_t seconds, LocalDate& date) {
  std::tm fields{};
  if (!BrokenDown(seconds, fields)) return false;
  date = LocalDate{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
  return true;
}

int64_t LocalDateTime(const LocalDate& date, int hour, int minute, int second) {
  if (!IsValidDate(date)) return -1;
  std::tm fields{};
  fields.tm_year = date.year - 1900;
  fields.tm_mon = date.month - 1;
  fields.tm_mday = date.day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // the library knows whether daylight saving applies at that moment
  const time_t value = std::mktime(&fields);
  return static_cast<int64_t>(value);
}

int64_t LocalDayStart(int64_t seconds) {
  LocalDate date;
  return LocalDateOf(seconds, date) ? LocalDateTime(date, 0, 0, 0) : -1;
}

int64_t LocalDayEnd(int64_t seconds) {
  LocalDate date;
  return LocalDateOf(seconds, date) ? LocalDateTime(date, 23, 59, 59) : -1;
}

int64_t LocalTimeOfDay(int64_t seconds) {
  std::tm fields{};
  if (!BrokenDown(seconds, fields)) return 0;
  return fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

}  // namespace kestrune
