/*
 * Reads a typed date and time by splitting the text into words, dropping the list's weekday and
 * daylight-saving marker, and then requiring exactly a date word and a time word. Words splits on
 * whitespace, and at a T when only one word results. ReadDate accepts Y-M-D or M/D/Y with a
 * four-digit year and checks the day against the month, leap years included. ReadTime accepts H:MM
 * or H:MM:SS. Number accepts digits only, so no field can be negative or signed.
 */
#include "session/MomentText.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace kestrune {

namespace {

// The text as words: runs of spaces split it, a T between an ISO date and a time does too.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  // Only a single word is split, at its first T or t: "YYYY-MM-DDTHH:MM:SS" becomes date and time.
  // A lone word with no T stays one word and is refused later.
  if (words.size() == 1) {
    const size_t t = words[0].find_first_of("Tt");
    if (t != std::string::npos) {
      std::string time = words[0].substr(t + 1);
      words[0].resize(t);
      words.push_back(std::move(time));
    }
  }
  return words;
}

// Digits only, `minDigits` to `maxDigits` of them.
std::optional<int> Number(std::string_view text, size_t minDigits, size_t maxDigits) {
  // The width is checked first, so at most four digits are summed and int cannot overflow. Every
  // caller here gives a minimum of at least one, so an empty part fails.
  if (text.size() < minDigits || text.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Empty parts are kept: "1--2" gives "1", "", "2", and an empty text gives one empty part. Doubled
// or trailing separators therefore reach Number, which refuses them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

bool ReadDate(std::string_view text, SystemTimeRecord& moment) {
  std::optional<int> year;
  std::optional<int> month;
  std::optional<int> day;
  // The ISO form is tried first. A text with three '-' parts is never read as M/D/Y, even when its
  // fields fail.
  if (const std::vector<std::string_view> iso = Split(text, '-'); iso.size() == 3) {
    year = Number(iso[0], 4, 4);
    month = Number(iso[1], 1, 2);
    day = Number(iso[2], 1, 2);
  } else if (const std::vector<std::string_view> list = Split(text, '/'); list.size() == 3) {
    month = Number(list[0], 1, 2);
    day = Number(list[1], 1, 2);
    year = Number(list[2], 4, 4);
  }
  // Text matching neither split leaves all three fields empty and is refused here.
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return false;
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2000 is a leap year, 1900 is not; in a leap year February allows 29.
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  if (*day > kDays[*month - 1] + (leap && *month == 2 ? 1 : 0)) return false;
  moment.year = static_cast<uint16_t>(*year);
  moment.month = static_cast<uint16_t>(*month);
  moment.day = static_cast<uint16_t>(*day);
  return true;
}

bool ReadTime(std::string_view text, SystemTimeRecord& moment) {
  const std::vector<std::string_view> parts = Split(text, ':');
  // The hour takes one or two digits ("7:05" or "07:05"), while minutes and seconds take exactly
  // two. Without seconds they are 0; 24:00 fails the hour check.
  if (parts.size() != 2 && parts.size() != 3) return false;
  const std::optional<int> hour = Number(parts[0], 1, 2);
  const std::optional<int> minute = Number(parts[1], 2, 2);
  const std::optional<int> second = parts.size() == 3 ? Number(parts[2], 2, 2) : std::optional<int>(0);
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return false;
  moment.hour = static_cast<uint16_t>(*hour);
  moment.minute = static_cast<uint16_t>(*minute);
  moment.second = static_cast<uint16_t>(*second);
  return true;
}

bool IsWeekday(std::string_view word) {
  // The match is case-sensitive: only these three-letter forms count.
  for (const std::string_view day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}) {
    if (word == day) return true;
  }
  return false;
}

}  // namespace

std::optional<SystemTimeRecord> ParseMomentText(std::string_view text) {
  std::vector<std::string> words = Words(text);
  // The list's row: its weekday before the date, its daylight-saving marker after the time.
  if (!words.empty() && IsWeekday(words.front())) words.erase(words.begin());
  if (words.size() == 3 && (words.back() == "s" || words.back() == "d")) words.pop_back();
  if (words.size() != 2) return std::nullopt;
  SystemTimeRecord moment;
  if (!ReadDate(words[0], moment) || !ReadTime(words[1], moment)) return std::nullopt;
  return moment;
}

}  // namespace kestrune
