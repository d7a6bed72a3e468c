#include "foundation/TimeZoneRecord.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ByteReader.h"
#include "foundation/TimeCalendar_p.h"

namespace kestrune {

namespace {

using namespace time_calendar;

constexpr const char* kLocalTimeFile = "/etc/localtime";
constexpr const char* kDefaultZoneDir = "/usr/share/zoneinfo";
// TZif files are a few KiB; anything far larger is not one.
constexpr std::streamsize kMaxTzifBytes = 1 << 20;
// POSIX allows transition times of -167..167 hours (RFC 8536 extension).
constexpr int kMaxRuleHours = 167;
constexpr int kDefaultTransitionSeconds = 2 * 3600;

// Walks a POSIX TZ rule. Every Read* leaves the position after what it consumed.
class PosixRuleReader {
 public:
  explicit PosixRuleReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  bool Accept(char c) {
    if (Peek() != c) {
      return false;
    }
    ++pos_;
    return true;
  }

  // A zone abbreviation: three or more letters, or anything alphanumeric, '+' or '-' in <>.
  bool ReadName() {
    if (Accept('<')) {
      size_t length = 0;
      while (!AtEnd() && Peek() != '>') {
        const char c = Peek();
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-') {
          return false;
        }
        ++pos_;
        ++length;
      }
      return Accept('>') && length > 0;
    }
    size_t length = 0;
    while (IsAlpha(Peek())) {
      ++pos_;
      ++length;
    }
    return length >= 3;
  }

  bool StartsOffset() const {
    const char c = Peek();
    return IsDigit(c) || c == '+' || c == '-';
  }

  // [+|-]hh[:mm[:ss]] as signed seconds.
  bool ReadTime(int& seconds) {
    int sign = 1;
    if (Accept('-')) {
      sign = -1;
    } else {
      (void)Accept('+');
    }
    int hours = 0;
    int minutes = 0;
    int secs = 0;
    if (!ReadNumber(kMaxRuleHours, hours)) {
      return false;
    }
    if (Accept(':')) {
      if (!ReadNumber(59, minutes)) {
        return false;
      }
      if (Accept(':') && !ReadNumber(59, secs)) {
        return false;
      }
    }
    seconds = sign * (hours * 3600 + minutes * 60 + secs);
    return true;
  }

  // "Mm.w.d[/time]"; "Jn" and "n" are read but flagged, as they have no weekday form.
  bool ReadTransition(TimeZoneRule& rule, bool& dayOfYear) {
    if (Accept('M')) {
      int month = 0;
      int week = 0;
      int day = 0;
      if (!ReadNumber(12, month) || month < 1 || !Accept('.') || !ReadNumber(5, week) ||
          week < 1 || !Accept('.') || !ReadNumber(6, day)) {
        return false;
      }
      rule.month = month;
      rule.occurrence = week;
      rule.dayOfWeek = day;
    } else {
      const bool julian = Accept('J');
      int day = 0;
      if (!ReadNumber(365, day) || (julian && day < 1)) {
        return false;
      }
      dayOfYear = true;
    }
    int seconds = kDefaultTransitionSeconds;
    if (Accept('/') && !ReadTime(seconds)) {
      return false;
    }
    rule.hour = seconds / 3600;
    rule.minute = seconds % 3600 / 60;
    rule.second = seconds % 60;
    return true;
  }

 private:
  static bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  bool ReadNumber(int maxValue, int& out) {
    if (!IsDigit(Peek())) {
      return false;
    }
    int value = 0;
    while (IsDigit(Peek())) {
      value = value * 10 + (Peek() - '0');
      if (value > maxValue) {
        return false;
      }
      ++pos_;
    }
    out = value;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

struct TzifCounts {
  uint64_t isUtCount;
  uint64_t isStdCount;
  uint64_t leapCount;
  uint64_t timeCount;
  uint64_t typeCount;
  uint64_t charCount;
};

// The 44-byte header: magic, version, 15 reserved bytes, six counts.
bool ReadTzifHeader(ByteReader& in, char& version, TzifCounts& counts) {
  const std::span<const uint8_t> magic = in.Bytes(4);
  if (magic.empty() || std::memcmp(magic.data(), "TZif", 4) != 0) {
    return false;
  }
  version = static_cast<char>(in.U8());
  in.Skip(15);
  counts.isUtCount = in.U32();
  counts.isStdCount = in.U32();
  counts.leapCount = in.U32();
  counts.timeCount = in.U32();
  counts.typeCount = in.U32();
  counts.charCount = in.U32();
  return in.Ok() && counts.typeCount > 0;
}

uint64_t TzifDataBytes(const TzifCounts& counts, uint64_t timeBytes) {
  return counts.timeCount * (timeBytes + 1) + counts.typeCount * 6 + counts.charCount +
         counts.leapCount * (timeBytes + 4) + counts.isStdCount + counts.isUtCount;
}

// The offset in force after the last transition of the data block at `block`'s position, as a
// zone without rules.
bool OffsetOfLastTransition(ByteReader block, const TzifCounts& counts, uint64_t timeBytes,
                            TimeZoneRecord& out) {
  ByteReader whole = block;
  whole.Skip(TzifDataBytes(counts, timeBytes));
  if (!whole.Ok()) {
    return false;
  }
  block.Skip(counts.timeCount * timeBytes);
  uint64_t type = 0;
  if (counts.timeCount > 0) {
    block.Skip(counts.timeCount - 1);
    type = block.U8();
  }
  if (type >= counts.typeCount) {
    return false;
  }
  block.Skip(type * 6);
  const auto utOffset = static_cast<int32_t>(block.U32());
  if (!block.Ok()) {
    return false;
  }
  out = TimeZoneRecord{};
  out.bias = -utOffset / 60;
  return true;
}

std::string ZoneDirectory() {
  const char* dir = std::getenv("TZDIR");
  return dir != nullptr && *dir != '\0' ? dir : kDefaultZoneDir;
}

}  // namespace

const TimeZoneRecord& TimeZoneRecord::Local() {
  static const TimeZoneRecord record = FromEnvironment(std::getenv("TZ"));
  return record;
}

TimeZoneRecord TimeZoneRecord::FromEnvironment(const char* tz) {
  TimeZoneRecord record;
  if (tz == nullptr) {
    (void)FromTzifFile(kLocalTimeFile, record);
    return record;
  }
  std::string_view value(tz);
  if (value.empty()) {
    return record;  // an empty TZ means UTC to the C library as well
  }
  const bool fileOnly = value.front() == ':';
  if (fileOnly) {
    value.remove_prefix(1);
    if (value.empty()) {
      (void)FromTzifFile(kLocalTimeFile, record);
      return record;
    }
  }
  // Like the C library: a zone file of that name first, then the text as a rule.
  const std::string path =
      value.front() == '/' ? std::string(value) : ZoneDirectory() + "/" + std::string(value);
  if (FromTzifFile(path.c_str(), record)) {
    return record;
  }
  if (!fileOnly) {
    (void)FromPosixRule(value, record);
  }
  return record;
}

bool TimeZoneRecord::FromPosixRule(std::string_view rule, TimeZoneRecord& out) {
  PosixRuleReader reader(rule);
  int standardOffset = 0;
  if (!reader.ReadName() || !reader.ReadTime(standardOffset)) {
    return false;
  }
  TimeZoneRecord record;
  record.bias = standardOffset / 60;
  if (reader.AtEnd()) {
    out = record;
    return true;
  }
  if (!reader.ReadName()) {
    return false;
  }
  int daylightOffset = standardOffset - 3600;
  if (reader.StartsOffset() && !reader.ReadTime(daylightOffset)) {
    return false;
  }
  TimeZoneRule start;
  TimeZoneRule end;
  bool dayOfYear = false;
  if (reader.AtEnd()) {
    // No transitions given: the C library's default rule (second Sunday of March to the
    // first Sunday of November at 02:00).
    start = {3, 0, 2, 2, 0, 0};
    end = {11, 0, 1, 2, 0, 0};
  } else if (!reader.Accept(',') || !reader.ReadTransition(start, dayOfYear) ||
             !reader.Accept(',') || !reader.ReadTransition(end, dayOfYear) || !reader.AtEnd()) {
    return false;
  }
  if (!dayOfYear && daylightOffset > standardOffset) {
    // Daylight saving written backwards ("IST-1GMT0,M10.5.0,M3.5.0/1"): the rule names the
    // summer offset standard and the winter one daylight. Here, as on the platform the archives
    // come from, the winter offset is standard time and the summer one daylight time, so ticks
    // stay standard time and summer values carry the daylight flag. Each transition keeps its
    // time of day: the change into winter time is stated in summer time and the change out of
    // it in winter time, which is what the swapped rules mean.
    record.bias = daylightOffset / 60;
    record.daylightBias = (standardOffset - daylightOffset) / 60;
    record.daylightRule = end;
    record.standardRule = start;
    record.daylightReversed = true;
  } else if (!dayOfYear) {
    record.daylightBias = (daylightOffset - standardOffset) / 60;
    record.daylightRule = start;
    record.standardRule = end;
  }
  out = record;
  return true;
}

bool TimeZoneRecord::FromTzifFile(const char* path, TimeZoneRecord& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  std::string data(static_cast<size_t>(kMaxTzifBytes), '\0');
  file.read(data.data(), kMaxTzifBytes);
  data.resize(static_cast<size_t>(file.gcount()));

  ByteReader in(data.data(), data.size(), ByteOrder::kBig);
  char version = '\0';
  TzifCounts v1{};
  if (!ReadTzifHeader(in, version, v1)) {
    return false;
  }
  if (version == '\0') {
    return OffsetOfLastTransition(in, v1, 4, out);
  }
  in.Skip(TzifDataBytes(v1, 4));
  TzifCounts v2{};
  if (!ReadTzifHeader(in, version, v2)) {
    return false;
  }
  const ByteReader v2Block = in;
  in.Skip(TzifDataBytes(v2, 8));
  // The footer: a POSIX rule between two newlines.
  if (in.Remaining() > 0 && in.U8() == '\n') {
    const std::span<const uint8_t> rest = in.Bytes(in.Remaining());
    const auto* text = reinterpret_cast<const char*>(rest.data());
    const std::string_view footer(text, rest.size());
    const size_t footerEnd = footer.find('\n');
    if (footerEnd != std::string_view::npos && footerEnd > 0 &&
        FromPosixRule(footer.substr(0, footerEnd), out)) {
      return true;
    }
  }
  return OffsetOfLastTransition(v2Block, v2, 8, out);
}

int64_t TimeZoneRecord::ResolveRule(const TimeZoneRule& rule, int64_t year) {
  const int64_t firstDay = DaysFromCivil(year, rule.month, 1);
  const int lastDay = DaysInMonth(year, rule.month);
  int day = 1 + (rule.dayOfWeek - WeekdayFromDays(firstDay) + 7) % 7 + (rule.occurrence - 1) * 7;
  while (day > lastDay) {
    day -= 7;  // occurrence 5: the last such weekday of the month
  }
  const int64_t seconds =
      static_cast<int64_t>(rule.hour) * 3600 + rule.minute * 60 + rule.second;
  return TicksOfDay(firstDay + day - 1) + seconds * kSecondTicks;
}

bool TimeZoneRecord::IsDaylight(int64_t standardTicks) const {
  if (!HasDaylightRule() || !HasStandardRule()) {
    return false;
  }
  const int64_t year = CivilFromDays(DayOfTicks(standardTicks)).year;
  if (year < kFirstYear || year > kLastYear) {
    return false;  // outside the calendar that ticks cover
  }
  // The start is stated in standard time, the end in daylight time.
  const int64_t start = ResolveRule(daylightRule, year);
  const int64_t end = ResolveRule(standardRule, year) + daylightBias * kMinuteTicks;
  if (start < end) {
    return start <= standardTicks && standardTicks < end;
  }
  return standardTicks >= start || standardTicks < end;  // the period spans the year's end
}

}  // namespace kestrune
