/*
 * Converts between millisecond moments and their UTC and local texts. Format breaks whole seconds
 * down with gmtime_r or localtime_r, prints them with strftime and appends the millisecond
 * remainder. ParseFields reads the fixed-width fields both forms share; ParseUtc turns them into
 * seconds with timegm and ParseLocal with LocalDateTime. WithinRecordingYears compares a moment's
 * local year with RelativeTime's base year plus or minus its maximum offset.
 */
#include "session/MomentTime.h"

#include <cstdio>
#include <ctime>

#include "foundation/RelativeTime.h"
#include "foundation/SystemTimeRecord.h"
#include "session/DateRange.h"

namespace kestrune {

namespace {

constexpr int64_t kSecondMs = 1000;

// `count` decimal digits at `at`, moving past them.
std::optional<uint16_t> Digits(std::string_view text, size_t& at, size_t count) {
  // Exactly `count` digits must be present, and `at` moves only on success. Callers ask for at
  // most four, so uint16_t holds the value.
  if (at + count > text.size()) return std::nullopt;
  uint16_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = static_cast<uint16_t>(value * 10 + (c - '0'));
  }
  at += count;
  return value;
}

// "YYYY-MM-DD" `separator` "HH:MM:SS[.f{1,3}]" from `at`, moving past it: a real date from 1900
// on and a time of day.
std::optional<SystemTimeRecord> ParseFields(std::string_view text, size_t& at, char separator) {
  // Each separator must follow its field directly, so "YYYY-M-DD" or missing seconds fail. `at` is
  // left past the fields, letting ParseUtc demand exactly "Z" and ParseLocal the end of the text.
  static constexpr size_t kWidths[6] = {4, 2, 2, 2, 2, 2};
  const char separators[5] = {'-', '-', separator, ':', ':'};
  uint16_t parts[6] = {};
  for (size_t i = 0; i < 6; ++i) {
    const std::optional<uint16_t> value = Digits(text, at, kWidths[i]);
    if (!value) return std::nullopt;
    parts[i] = *value;
    if (i < 5 && (at >= text.size() || text[at++] != separators[i])) return std::nullopt;
  }
  SystemTimeRecord f;
  f.year = parts[0];
  f.month = parts[1];
  f.day = parts[2];
  f.hour = parts[3];
  f.minute = parts[4];
  f.second = parts[5];
  // Each digit is scaled by its position: ".5" adds 500, ".05" adds 50, ".123" adds 123. A fourth
  // digit stops the loop and stays at `at`, where the caller's end check refuses it; a "." with no
  // digit fails.
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t digits = 0;
    for (int scale = 100; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3; scale /= 10) {
      f.milliseconds = static_cast<uint16_t>(f.milliseconds + (text[at++] - '0') * scale);
      ++digits;
    }
    if (digits == 0) return std::nullopt;
  }
  // The date goes to IsValidDate; the time fields are bounded here, so 23:59:59 is the last
  // accepted time.
  if (!IsValidDate(LocalDate{f.year, f.month, f.day}) || f.hour > 23 || f.minute > 59 || f.second > 59) {
    return std::nullopt;
  }
  return f;
}

// `ms` broken down by `convert` (gmtime_r or localtime_r) as `pattern`, then ".mmm" and `tail`.
std::string Format(int64_t ms, std::tm* (*convert)(const time_t*, std::tm*), const char* pattern, const char* tail) {
  // SecondsOf rounds down, so ms - seconds*1000 is 0..999 and %03d always prints three digits: -1
  // ms prints as the last second before 1970 with ".999".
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
  const std::optional<SystemTimeRecord> f = ParseFields(text, at, 'T');
  if (!f || at + 1 != text.size() || text[at] != 'Z') return std::nullopt;
  std::tm parts{};
  parts.tm_year = f->year - 1900;
  parts.tm_mon = f->month - 1;
  parts.tm_mday = f->day;
  parts.tm_hour = f->hour;
  parts.tm_min = f->minute;
  parts.tm_sec = f->second;
  // timegm reads the fields as UTC, so the local zone plays no part. Seconds are scaled and the
  // fraction added: one and a half seconds after the epoch gives 1500.
  const time_t seconds = timegm(&parts);
  return static_cast<int64_t>(seconds) * kSecondMs + f->milliseconds;
}

std::string FormatLocal(int64_t ms) { return Format(ms, localtime_r, "%Y-%m-%d %H:%M:%S", ""); }

std::optional<int64_t> ParseLocal(std::string_view text) {
  size_t at = 0;
  const std::optional<SystemTimeRecord> f = ParseFields(text, at, ' ');
  if (!f || at != text.size()) return std::nullopt;
  // LocalDateTime applies the local zone to whole seconds, and the fraction is added after
  // scaling.
  return LocalDateTime(LocalDate{f->year, f->month, f->day}, f->hour, f->minute, f->second) * kSecondMs +
         f->milliseconds;
}

// Both bounds are inclusive in WithinRecordingYears and follow RelativeTime's base year.
int FirstRecordingYear() { return RelativeTime::GetBaseYear() - RelativeTime::kMaxYearOffset; }

int LastRecordingYear() { return RelativeTime::GetBaseYear() + RelativeTime::kMaxYearOffset; }

// Uses the local year. A moment that localtime_r cannot convert counts as outside. tm_year is
// widened before 1900 is added.
bool WithinRecordingYears(int64_t ms) {
  const auto value = static_cast<time_t>(moment_time::SecondsOf(ms));
  std::tm parts{};
  if (localtime_r(&value, &parts) == nullptr) return false;
  const int64_t year = static_cast<int64_t>(parts.tm_year) + 1900;
  return year >= FirstRecordingYear() && year <= LastRecordingYear();
}

}  // namespace moment_time

}  // namespace kestrune
