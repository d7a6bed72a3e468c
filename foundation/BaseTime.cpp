/*
 * Implements every conversion of a BaseTime value purely through its virtual field accessors and
 * setters, so any class that stores the fields gets text formatting and parsing, the packed and
 * compact forms, tick and C-library second conversions and the broken-down record. Local helpers
 * read the six fields once into a Fields snapshot and turn real dates into wall-clock ticks.
 * Conversions that read a zone use the process-wide TimeZoneRecord unless one is passed in.
 * FormatInto writes through FormatWriter, which never writes past the buffer, and calls itself for
 * composite conversions. Setters run one at a time, so a refused field can leave the earlier ones
 * already changed.
 */
#include "foundation/BaseTime.h"

#include <cstring>
#include <ctime>

#include "foundation/TimeCalendar_p.h"
#include "foundation/TimeZoneRecord.h"

namespace kestrune {

namespace {

using namespace time_calendar;

constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};
constexpr const char* kInvalidName = "<invalid>";
// Sixty-four symbols, so each character of the compact form carries one 6-bit value from 0 to 63.
constexpr char kCompactAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@#";
// The extra byte is the string's terminating NUL.
static_assert(sizeof(kCompactAlphabet) == 65);
constexpr int kCompactFirstYear = 1800;
// Nine bits of year: six go in the first character and three in the second, covering 1800 through
// 2311.
constexpr int kCompactYears = 512;

// The broken-down fields of a value, read once.
struct Fields {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

// Each accessor is virtual, so the snapshot reads each field once per conversion.
Fields ReadFields(const BaseTime& time) {
  return {time.GetYear(), time.GetMonth(), time.GetDay(),
          time.GetHour(), time.GetMinute(), time.GetSecond()};
}

// True when the fields name a real day and time of day (any year).
bool IsRealDate(const Fields& f) {
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= DaysInMonth(f.year, f.month) &&
         f.hour >= 0 && f.hour < 24 && f.minute >= 0 && f.minute < 60 && f.second >= 0 &&
         f.second < 60;
}

// Ticks of the wall-clock time the fields name, without any zone shift; false outside the
// calendar that ticks cover.
bool WallTicksOf(const Fields& f, int64_t& ticks) {
  // The calendar check comes before the year range, so DaysInMonth only ever sees a month from 1
  // to 12.
  if (!IsRealDate(f) || f.year < kFirstYear || f.year > kLastYear) {
    return false;
  }
  // At most 86399 seconds, which fits in int before the widening multiply below.
  const int64_t seconds = f.hour * 3600 + f.minute * 60 + f.second;
  ticks = TicksOfDay(DaysFromCivil(f.year, f.month, f.day)) + seconds * kTicksPerSecond;
  return true;
}

// Writes a conversion's output and tracks the room; the NUL byte is never counted as room.
class FormatWriter {
 public:
  // One byte is held back for the NUL that Terminate writes, so a size of 1 gives zero room and
  // leaves space only for the terminator.
  FormatWriter(char* buffer, int size) : buffer_(buffer), capacity_(size - 1) {}

  int Count() const { return count_; }
  int Room() const { return capacity_ - count_; }
  char* Cursor() const { return buffer_ + count_; }
  void Terminate() const { buffer_[count_] = '\0'; }
  void Advance(int written) { count_ += written; }

  bool PutChar(char c) {
    if (Room() < 1) {
      return false;
    }
    buffer_[count_++] = c;
    return true;
  }

  bool PutText(const char* text, int length) {
    if (length > Room()) {
      return false;
    }
    std::memcpy(Cursor(), text, static_cast<size_t>(length));
    count_ += length;
    return true;
  }

  // Fixed-width decimal with leading zeros, keeping the lowest digits.
  bool PutNumber(int value, int width) {
    // Checks the whole width before writing any digit, so a refused number leaves the buffer
    // untouched; a year of 2024 at width 2 writes "24".
    if (width > Room()) {
      return false;
    }
    // The magnitude is taken in 64 bits, so even the most negative int gives a positive value
    // before digits are cut.
    auto remaining = static_cast<uint32_t>(value < 0 ? -static_cast<int64_t>(value) : value);
    for (int i = width - 1; i >= 0; --i) {
      buffer_[count_ + i] = static_cast<char>('0' + remaining % 10);
      remaining /= 10;
    }
    count_ += width;
    return true;
  }

 private:
  char* buffer_;
  int capacity_;
  int count_ = 0;
};

// The Format walk. `truncated` tells whether plain characters were cut off for want of room,
// which a composite conversion counts as not fitting.
int FormatInto(const BaseTime& time, const char* format, char* buffer, int size,
               bool& truncated) {
  truncated = false;
  FormatWriter out(buffer, size);
  for (const char* f = format; *f != '\0'; ++f) {
    // A lone '%' at the end of the format is copied as a plain character.
    if (*f != '%' || f[1] == '\0') {
      if (!out.PutChar(*f)) {
        truncated = true;
        // Running out of room for plain text ends the walk without an error; only the flag tells a
        // composite caller.
        break;
      }
      continue;
    }
    const char conversion = *++f;
    bool ok = true;
    // The nested walk writes straight at the cursor with the same room (plus the NUL byte), so its
    // terminator lands where the next character will later overwrite it.
    auto composite = [&](const char* fixedFormat) {
      bool innerTruncated = false;
      const int written =
          FormatInto(time, fixedFormat, out.Cursor(), out.Room() + 1, innerTruncated);
      // An inner result of 0 or less, or plain characters cut short inside the fixed format, fail
      // the whole conversion.
      if (written <= 0 || innerTruncated) {
        return false;
      }
      out.Advance(written);
      return true;
    };
    switch (conversion) {
      case '%':
        ok = out.PutChar('%');
        break;
      case 'a':
        ok = out.PutText(time.GetDayName(), 3);
        break;
      case 'A': {
        const char* name = time.GetDayName();
        ok = out.PutText(name, static_cast<int>(std::strlen(name)));
        break;
      }
      case 'b':
        ok = out.PutText(time.GetMonthName(), 3);
        break;
      case 'B': {
        const char* name = time.GetMonthName();
        ok = out.PutText(name, static_cast<int>(std::strlen(name)));
        break;
      }
      case 'c':
        ok = composite("%a %b %d %H:%M:%S %Y\n");
        break;
      case 'C':
        ok = composite("%a %b %d %H:%M:%S %Y");
        break;
      case 'd':
        ok = out.PutNumber(time.GetDay(), 2);
        break;
      case 'e': {
        char compact[6];
        // Room is checked before GetCompact so that a compact form that cannot fit is never built.
        ok = out.Room() >= 6 && time.GetCompact(compact) && out.PutText(compact, 6);
        break;
      }
      case 'H':
        ok = out.PutNumber(time.GetHour(), 2);
        break;
      case 'I': {
        // Hour 0 becomes 12 and hour 13 becomes 1, giving the 12-hour clock.
        const int hour = time.GetHour() % 12;
        ok = out.PutNumber(hour == 0 ? 12 : hour, 2);
        break;
      }
      case 'm':
        ok = out.PutNumber(time.GetMonth(), 2);
        break;
      case 'M':
        ok = out.PutNumber(time.GetMinute(), 2);
        break;
      case 'p':
        ok = out.Room() >= 4 && out.PutText(time.GetHour() < 12 ? "AM" : "PM", 2);
        break;
      case 'S':
        ok = out.PutNumber(time.GetSecond(), 2);
        break;
      case 'w': {
        // No weekday digit exists for fields that are no real date.
        const int dayOfWeek = time.GetDayOfWeek();
        // GetDayOfWeek gives 1 to 7, so the digit written is 0 to 6.
        ok = dayOfWeek != 0 && out.PutChar(static_cast<char>('0' + dayOfWeek - 1));
        break;
      }
      case 'x':
        ok = composite("%Y.%m.%d-%H:%M:%S-%z");
        break;
      case 'X':
        ok = composite("%a-%Y.%m.%d-%H:%M:%S-%z");
        break;
      case 'y':
        ok = out.PutNumber(time.GetYear(), 2);
        break;
      case 'Y':
        ok = out.PutNumber(time.GetYear(), 4);
        break;
      case 'z':
        ok = out.PutChar(time.GetDst() ? 'D' : 'S');
        break;
      case 'Z': {
        const char* name = time.GetDst() ? "Daylight Savings Time" : "Standard Time";
        ok = out.PutText(name, static_cast<int>(std::strlen(name)));
        break;
      }
      case 'U':
      case 'W':
      case 'j':
        ok = false;
        break;
      default: {
        const char unknown[2] = {'%', conversion};
        // Unknown conversions are copied back unchanged, as "%q" would be.
        ok = out.PutText(unknown, 2);
        break;
      }
    }
    if (!ok) {
      out.Terminate();
      return -1;
    }
  }
  out.Terminate();
  return out.Count();
}

// Reads `width` decimal digits at `pos`; false if the text is too short or not all digits.
bool ReadDigits(const char* text, size_t length, size_t& pos, int width, int& value) {
  // Parse never moves pos past length, so this subtraction cannot wrap.
  if (length - pos < static_cast<size_t>(width)) {
    return false;
  }
  value = 0;
  for (int i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  pos += static_cast<size_t>(width);
  return true;
}

int CompactValue(char c) {
  if (c == '\0') {
    return -1;
  }
  // CompactValue rejects NUL first because strchr would otherwise match the alphabet's own
  // terminator.
  const char* found = std::strchr(kCompactAlphabet, c);
  return found != nullptr ? static_cast<int>(found - kCompactAlphabet) : -1;
}

}  // namespace

int BaseTime::Format(const char* format, char* buffer, int size) const {
  if (format == nullptr || buffer == nullptr || size < 1) {
    return -1;
  }
  bool truncated = false;
  return FormatInto(*this, format, buffer, size, truncated);
}

bool BaseTime::Parse(const char* format, const char* text, int length) {
  if (format == nullptr || text == nullptr) {
    return false;
  }
  // Never read past a NUL, even when the caller's length says more.
  const size_t textLength =
      length > 0 ? strnlen(text, static_cast<size_t>(length)) : std::strlen(text);
  if (textLength == 0) {
    return false;
  }
  size_t pos = 0;
  // When the text runs out first, the rest of the format is not read and Parse returns true.
  for (const char* f = format; *f != '\0' && pos < textLength; ++f) {
    if (*f != '%' || f[1] == '\0') {
      // Each plain format character advances over exactly one text character without comparing
      // them.
      ++pos;  // plain format characters accept any text character
      continue;
    }
    const char conversion = *++f;
    int value = 0;
    switch (conversion) {
      case 'Y':
        if (!ReadDigits(text, textLength, pos, 4, value) || !SetYear(value)) {
          return false;
        }
        break;
      case 'm':
        if (!ReadDigits(text, textLength, pos, 2, value) || !SetMonth(value)) {
          return false;
        }
        break;
      case 'd':
        if (!ReadDigits(text, textLength, pos, 2, value) || !SetDay(value)) {
          return false;
        }
        break;
      case 'H':
        if (!ReadDigits(text, textLength, pos, 2, value) || !SetHour(value)) {
          return false;
        }
        break;
      case 'M':
        if (!ReadDigits(text, textLength, pos, 2, value) || !SetMinute(value)) {
          return false;
        }
        break;
      case 'S':
        if (!ReadDigits(text, textLength, pos, 2, value) || !SetSecond(value)) {
          return false;
        }
        break;
      case 'e':
        // Six characters must remain; SetCompact then also refuses a NUL among them.
        if (textLength - pos < 6 || !SetCompact(text + pos)) {
          return false;
        }
        pos += 6;
        break;
      case 'z': {
        // The loop condition keeps pos below textLength, so this read stays inside the text.
        const char c = text[pos++];
        if (c == 'D' || c == 'd') {
          SetDst(true);
        } else if (c == 'S' || c == 's') {
          SetDst(false);
        } else {
          return false;
        }
        break;
      }
      case 'A': case 'B': case 'C': case 'I': case 'U': case 'W': case 'X': case 'Z':
      case 'a': case 'b': case 'c': case 'j': case 'p': case 'w': case 'x': case 'y':
        return false;
      default:
        ++pos;  // "%%" and the like stand for one character, unchecked
        break;
    }
  }
  return true;
}

uint64_t BaseTime::GetPacked() const {
  const Fields f = ReadFields(*this);
  // Example: 2024-07-15 13:45:30 with the flag set packs to 0x07E8070F0D2D1E01, the year in the
  // top 16 bits and one byte per field below it.
  uint64_t packed = static_cast<uint16_t>(f.year);
  for (const int byte : {f.month, f.day, f.hour, f.minute, f.second}) {
    packed = packed << 8 | static_cast<uint8_t>(byte);
  }
  return packed << 8 | (GetDst() ? 1u : 0u);
}

bool BaseTime::SetPacked(uint64_t value) {
  // Each setter runs even after an earlier one failed, because the call comes before the "&& ok";
  // every field is tried and ok records whether all were stored.
  bool ok = SetDst((value & 0xFF) != 0);
  ok = SetSecond(static_cast<int>(value >> 8 & 0xFF)) && ok;
  ok = SetMinute(static_cast<int>(value >> 16 & 0xFF)) && ok;
  ok = SetHour(static_cast<int>(value >> 24 & 0xFF)) && ok;
  ok = SetDay(static_cast<int>(value >> 32 & 0xFF)) && ok;
  ok = SetMonth(static_cast<int>(value >> 40 & 0xFF)) && ok;
  // Shifting by 48 leaves only the 16 year bits, so year is always 0 to 65535.
  const auto year = static_cast<int>(value >> 48);
  ok = SetYear(year) && ok;
  if (!ok && year != 0) {
    (void)SetPacked(0);  // no half-set value survives a refused packed value
  }
  return ok;
}

int64_t BaseTime::GetTicks() const { return GetTicks(TimeZoneRecord::Local()); }

bool BaseTime::SetTicks(int64_t ticks) { return SetTicks(ticks, TimeZoneRecord::Local()); }

int64_t BaseTime::GetTicks(const TimeZoneRecord& zone) const {
  int64_t ticks = 0;
  if (!WallTicksOf(ReadFields(*this), ticks)) {
    return 0;
  }
  // The daylight bias applies only to a daylight value in a zone with a daylight rule; otherwise
  // the standard bias applies if the zone has one, and with neither rule the wall ticks are
  // returned unshifted.
  if (zone.HasDaylightRule() && GetDst()) {
    ticks += zone.daylightBias * kMinuteTicks;
  } else if (zone.HasStandardRule()) {
    ticks += zone.standardBias * kMinuteTicks;
  }
  return ticks;
}

bool BaseTime::SetTicks(int64_t ticks, const TimeZoneRecord& zone) {
  int64_t wall = ticks;
  bool dst = false;
  // The bias is removed only when the zone has both rules; with either missing the ticks are taken
  // as wall time and the flag stays false.
  if (zone.HasDaylightRule() && zone.HasStandardRule()) {
    dst = zone.IsDaylight(ticks);
    const int64_t shift = (dst ? zone.daylightBias : zone.standardBias) * kMinuteTicks;
    if (__builtin_sub_overflow(ticks, shift, &wall)) {
      return false;
    }
  }
  if (wall < 0) {
    return false;
  }
  const int64_t day = DayOfTicks(wall);
  const CivilDate date = CivilFromDays(day);
  // The remainder within the day, in whole seconds; sub-second ticks are dropped.
  const int64_t secondOfDay = (wall - TicksOfDay(day)) / kTicksPerSecond;
  // A zone without daylight saving has no daylight-time values.
  SetDst(dst);
  // The flag is stored before the fields, so it is changed even when a later setter refuses its
  // value.
  return SetYear(static_cast<int>(date.year)) && SetMonth(date.month) && SetDay(date.day) &&
         SetHour(static_cast<int>(secondOfDay / 3600)) &&
         SetMinute(static_cast<int>(secondOfDay / 60 % 60)) &&
         SetSecond(static_cast<int>(secondOfDay % 60));
}

bool BaseTime::AddSeconds(int64_t seconds) {
  int64_t start = 0;
  // GetTicks returns 0 for fields that are no real date, so without this check the value would be
  // moved from the tick origin.
  if (!WallTicksOf(ReadFields(*this), start)) {
    return false;  // no real date to move from
  }
  int64_t delta = 0;
  int64_t ticks = 0;
  if (__builtin_mul_overflow(seconds, kTicksPerSecond, &delta) ||
      __builtin_add_overflow(GetTicks(), delta, &ticks)) {
    return false;
  }
  return SetTicks(ticks);
}

int64_t BaseTime::GetTimeT() const {
  const Fields f = ReadFields(*this);
  if (!IsRealDate(f)) {
    return -1;
  }
  std::tm local{};
  local.tm_year = f.year - 1900;
  local.tm_mon = f.month - 1;
  local.tm_mday = f.day;
  local.tm_hour = f.hour;
  local.tm_min = f.minute;
  local.tm_sec = f.second;
  // In a zone without daylight saving the flag means nothing, as for GetTicks; handing it on
  // would let the library shift the value by some long-past daylight offset of the zone. Where
  // the zone's rule is written backwards, the library's flag is the opposite of ours.
  const TimeZoneRecord& zone = TimeZoneRecord::Local();
  // Example: in a zone with a daylight rule written backwards, a value with the flag set hands 0
  // to mktime.
  local.tm_isdst = zone.HasDaylightRule() && GetDst() != zone.daylightReversed ? 1 : 0;
  // mktime's own -1 failure result passes through as the -1 for no conversion.
  return static_cast<int64_t>(std::mktime(&local));
}

bool BaseTime::SetTimeT(int64_t seconds) {
  const auto value = static_cast<time_t>(seconds);
  std::tm local{};
  if (localtime_r(&value, &local) == nullptr) {
    return false;
  }
  const int64_t year = static_cast<int64_t>(local.tm_year) + 1900;
  // The bounds match the 16-bit year of the packed form.
  if (year < 0 || year > 0xFFFF) {
    return false;  // no storage form keeps such a year
  }
  bool ok = SetYear(static_cast<int>(year));
  ok = SetMonth(local.tm_mon + 1) && ok;
  ok = SetDay(local.tm_mday) && ok;
  ok = SetHour(local.tm_hour) && ok;
  ok = SetMinute(local.tm_min) && ok;
  ok = SetSecond(local.tm_sec) && ok;
  // The library's daylight flag is flipped for zones whose rule is written backwards, matching
  // GetTimeT.
  ok = SetDst((local.tm_isdst > 0) != TimeZoneRecord::Local().daylightReversed) && ok;
  return ok;
}

bool BaseTime::GetCompact(char* out6) const {
  if (out6 == nullptr) {
    return false;
  }
  const Fields f = ReadFields(*this);
  const int y = f.year - kCompactFirstYear;
  // Each field must fit its share of bits: month 4, day 5, hour 5, minute and second 6; values
  // outside a real date but inside these limits still encode.
  if (y < 0 || y >= kCompactYears || f.month < 0 || f.month > 15 || f.day < 0 || f.day > 31 ||
      f.hour < 0 || f.hour > 31 || f.minute < 0 || f.minute > 63 || f.second < 0 ||
      f.second > 63) {
    return false;
  }
  // Example: 2024-07-15 gives y = 224, so values 28, 3 (0 * 8 + 7 / 2) and 47 (1 * 32 + 15); the
  // flag adds 32 to the hour.
  const int values[6] = {y / 8,
                         (y % 8) * 8 + f.month / 2,
                         (f.month % 2) * 32 + f.day,
                         f.hour + (GetDst() ? 32 : 0),
                         f.minute,
                         f.second};
  for (int i = 0; i < 6; ++i) {
    out6[i] = kCompactAlphabet[values[i]];
  }
  return true;
}

bool BaseTime::SetCompact(const char* in6) {
  if (in6 == nullptr) {
    return false;
  }
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = CompactValue(in6[i]);
    if (v[i] < 0) {
      return false;  // also stops at a NUL, so a short text is never overrun
    }
  }
  // Reverses GetCompact: v[1] holds the low three year bits above the top three month bits, and
  // bit 5 of v[2] holds the month's lowest bit.
  if (!SetYear(v[0] * 8 + v[1] / 8 + kCompactFirstYear) || !SetMonth(v[1] % 8 * 2 + v[2] / 32) ||
      !SetDay(v[2] % 32)) {
    return false;
  }
  // The flag is stored after the date fields succeed but before the time fields, so a refused
  // hour, minute or second leaves it changed.
  SetDst((v[3] & 32) != 0);
  return SetHour(v[3] % 32) && SetMinute(v[4]) && SetSecond(v[5]);
}

int BaseTime::GetDayOfWeek() const {
  int64_t ticks = 0;
  if (!WallTicksOf(ReadFields(*this), ticks)) {
    return 0;
  }
  // The weekday is made 1-based, so 0 stays free to mean no real date.
  return WeekdayFromDays(DayOfTicks(ticks)) + 1;
}

const char* BaseTime::GetDayName() const {
  const int dayOfWeek = GetDayOfWeek();
  return dayOfWeek >= 1 && dayOfWeek <= 7 ? kDayNames[dayOfWeek - 1] : kInvalidName;
}

const char* BaseTime::GetMonthName() const {
  const int month = GetMonth();
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : kInvalidName;
}

void BaseTime::GetSystemTime(SystemTimeRecord& record) const {
  const Fields f = ReadFields(*this);
  // Resetting the record first leaves every field not copied below, such as milliseconds and
  // weekday, at 0.
  record = SystemTimeRecord{};
  record.year = static_cast<uint16_t>(f.year);
  record.month = static_cast<uint16_t>(f.month);
  record.day = static_cast<uint16_t>(f.day);
  record.hour = static_cast<uint16_t>(f.hour);
  record.minute = static_cast<uint16_t>(f.minute);
  record.second = static_cast<uint16_t>(f.second);
}

bool BaseTime::SetSystemTime(const SystemTimeRecord& record) {
  // All six setters run whatever the earlier ones returned; the flag is not touched.
  bool ok = SetYear(record.year);
  ok = SetMonth(record.month) && ok;
  ok = SetDay(record.day) && ok;
  ok = SetHour(record.hour) && ok;
  ok = SetMinute(record.minute) && ok;
  ok = SetSecond(record.second) && ok;
  return ok;
}

std::string FormatTime(const BaseTime& time, const char* format) {
  if (format == nullptr) {
    return {};
  }
  // The longest conversion ("%c") writes 25 characters for its 2 format characters.
  const size_t size = std::strlen(format) * 13 + 1;
  std::string text(size, '\0');
  const int written = time.Format(format, text.data(), static_cast<int>(size));
  if (written < 0) {
    return {};
  }
  // Drops the unused tail, including the NUL that Format wrote.
  text.resize(static_cast<size_t>(written));
  return text;
}

}  // namespace kestrune
