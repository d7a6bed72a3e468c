#include "session/MomentTime.h"

#include <cstdio>
#include <ctime>

#include "foundation/RelativeTime.h"
#include "session/DateRange.h"

namespace {

constexpr int64_t kSecondMs = 1000;

struct Fields {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int ms = 0;
};

// `count` decimal digits at `at`, moving past them.
std::optional<int> Digits(std::string_view text, size_t& at, size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool Expect(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// "YYYY-MM-DD" `separator` "HH:MM:SS[.f{1,3}]", ending at `at`.
std::optional<Fields> ParseFields(std::string_view text, size_t& at, char separator) {
  Fields f;
  const auto year = Digits(text, at, 4);
  if (!year || !Expect(text, at, '-')) return std::nullopt;
  const auto month = Digits(text, at, 2);
  if (!month || !Expect(text, at, '-')) return std::nullopt;
  const auto day = Digits(text, at, 2);
  if (!day || !Expect(text, at, separator)) return std::nullopt;
  const auto hour = Digits(text, at, 2);
  if (!hour || !Expect(text, at, ':')) return std::nullopt;
  const auto minute = Digits(text, at, 2);
  if (!minute || !Expect(text, at, ':')) return std::nullopt;
  const auto second = Digits(text, at, 2);
  if (!second) return std::nullopt;
  f = Fields{*year, *month, *day, *hour, *minute, *second, 0};
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t digits = 0;
    int scale = 100;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
      f.ms += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
  }
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
  if (f.day > (f.month == 2 && leap ? 29 : kDays[f.month - 1])) return std::nullopt;
  return f;
}

// `ms` broken down by `convert` (gmtime_r or localtime_r) as `pattern`, then ".mmm" and `tail`.
std::string Format(int64_t ms, std::tm* (*convert)(const time_t*, std::tm*), const char* pattern, const char* tail) {
  const int64_t seconds = moment_time::SecondsOf(ms);
  const auto value = static_cast<time_t>(seconds);
  std::tm parts{};
  // Four-digit years only: the texts are read back by their digits.
  if (convert(&value, &parts) == nullptr || parts.tm_year < -1900 || parts.tm_year > 9999 - 1900) return {};
  char text[64];
  const size_t n = std::strftime(text, sizeof text, pattern, &parts);
  if (n == 0) return {};
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%03d%s", static_cast<int>(ms - seconds * kSecondMs), tail);
  return std::string(text, n) + fraction;
}

}  // namespace

namespace moment_time {

std::string FormatUtc(int64_t ms) { return Format(ms, gmtime_r, "%Y-%m-%dT%H:%M:%S", "Z"); }

std::optional<int64_t> ParseUtc(std::string_view text) {
  size_t at = 0;
  const std::optional<Fields> f = ParseFields(text, at, 'T');
  if (!f || !Expect(text, at, 'Z') || at != text.size()) return std::nullopt;
  std::tm parts{};
  parts.tm_year = f->year - 1900;
  parts.tm_mon = f->month - 1;
  parts.tm_mday = f->day;
  parts.tm_hour = f->hour;
  parts.tm_min = f->minute;
  parts.tm_sec = f->second;
  const time_t seconds = timegm(&parts);
  return static_cast<int64_t>(seconds) * kSecondMs + f->ms;
}

std::string FormatLocal(int64_t ms) { return Format(ms, localtime_r, "%Y-%m-%d %H:%M:%S", ""); }

std::optional<int64_t> ParseLocal(std::string_view text) {
  size_t at = 0;
  const std::optional<Fields> f = ParseFields(text, at, ' ');
  const LocalDate date{f ? f->year : 0, f ? f->month : 0, f ? f->day : 0};
  // The local calendar of the dates: from 1900.
  if (!f || at != text.size() || !IsValidDate(date)) return std::nullopt;
  return LocalDateTime(date, f->hour, f->minute, f->second) * kSecondMs + f->ms;
}

int FirstRecordingYear() { return RelativeTime::GetBaseYear() - RelativeTime::kMaxYearOffset; }

int LastRecordingYear() { return RelativeTime::GetBaseYear() + RelativeTime::kMaxYearOffset; }

bool WithinRecordingYears(int64_t ms) {
  const auto value = static_cast<time_t>(moment_time::SecondsOf(ms));
  std::tm parts{};
  if (localtime_r(&value, &parts) == nullptr) return false;
  const int64_t year = static_cast<int64_t>(parts.tm_year) + 1900;
  return year >= FirstRecordingYear() && year <= LastRecordingYear();
}

}  // namespace moment_time
