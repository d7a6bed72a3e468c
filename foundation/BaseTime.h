// A local wall-clock time to the second with a daylight-saving flag, and every conversion of
// it: text (Format/Parse), the packed 64-bit form of archive files, the 6-character compact
// form, ticks (100 ns since 1601-01-01 in local standard time: the wire form and the form for
// arithmetic), calendar seconds of the C library, and the broken-down record.
//
// BaseTime only declares the fourteen accessors; AbsoluteTime and RelativeTime store the
// fields. Every algorithm here is written against the accessors, so both forms share it.
// Setters check only their own field's range and return false, keeping the old value; whether
// the fields form a real date shows only in the calendar conversions.
//
// Values are plain data: any thread may use its own values; the zone record they consult is
// read-only. No operation throws.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/SystemTimeRecord.h"

namespace kestrune {

class TimeZoneRecord;

inline constexpr int64_t kTicksPerMillisecond = 10'000;
inline constexpr int64_t kTicksPerSecond = 10'000'000;

class BaseTime {
 public:
  virtual ~BaseTime() = default;

  virtual int GetYear() const = 0;
  virtual int GetMonth() const = 0;   // 1-12, 0 = not set
  virtual int GetDay() const = 0;     // 1-31, 0 = not set
  virtual int GetHour() const = 0;    // 0-23
  virtual int GetMinute() const = 0;  // 0-59
  virtual int GetSecond() const = 0;  // 0-59
  virtual bool GetDst() const = 0;    // true = daylight-saving time
  [[nodiscard]] virtual bool SetYear(int year) = 0;
  [[nodiscard]] virtual bool SetMonth(int month) = 0;    // 0-12
  [[nodiscard]] virtual bool SetDay(int day) = 0;        // 0-31
  [[nodiscard]] virtual bool SetHour(int hour) = 0;      // 0-23
  [[nodiscard]] virtual bool SetMinute(int minute) = 0;  // 0-59
  [[nodiscard]] virtual bool SetSecond(int second) = 0;  // 0-59
  virtual bool SetDst(bool dst) = 0;                     // always true

  // Writes text into `buffer` of `size` bytes (always NUL-terminated) and returns the number
  // of characters written. Plain characters that no longer fit end the output quietly; a
  // conversion that does not fit, or is unsupported, gives -1 (the buffer then holds some
  // unspecified prefix). Also -1 for a missing format or buffer or a size below 1.
  int Format(const char* format, char* buffer, int size) const;

  // Reads the fields the format names from `text` (`length` <= 0: up to its NUL). False on the
  // first problem, with the fields read so far changed; fields not named keep their values.
  [[nodiscard]] bool Parse(const char* format, const char* text, int length);

  // Packed form: bits 48-63 year, 40-47 month, 32-39 day, 24-31 hour, 16-23 minute,
  // 8-15 second, 0-7 flag (0/1). A refused non-zero year part resets the value from packed 0.
  uint64_t GetPacked() const;
  [[nodiscard]] bool SetPacked(uint64_t value);

  // Ticks in local standard time. GetTicks returns 0 for fields that are no real date within
  // 1601-30827. SetTicks also sets the flag from the zone's rules; false for ticks before
  // 1601 or a year the storage form refuses.
  int64_t GetTicks() const;
  [[nodiscard]] bool SetTicks(int64_t ticks);
  // The same against an explicit zone record instead of the process-wide one.
  int64_t GetTicks(const TimeZoneRecord& zone) const;
  [[nodiscard]] bool SetTicks(int64_t ticks, const TimeZoneRecord& zone);

  // Moves the value by a signed number of seconds through ticks, so the wall clock and the
  // flag follow daylight-saving changes. False as SetTicks, or on overflow.
  [[nodiscard]] bool AddSeconds(int64_t seconds);

  // Calendar seconds (1970-01-01 UTC) through the C library's local-time functions. GetTimeT
  // returns -1 for fields that are no real date or that the library cannot convert.
  int64_t GetTimeT() const;
  [[nodiscard]] bool SetTimeT(int64_t seconds);

  // Compact form: exactly 6 characters, no terminating NUL; years 1800-2311 only.
  [[nodiscard]] bool GetCompact(char* out6) const;
  [[nodiscard]] bool SetCompact(const char* in6);

  // 1 = Sunday ... 7 = Saturday; 0 when the fields are no real date.
  int GetDayOfWeek() const;
  // English names, or "<invalid>".
  const char* GetDayName() const;
  const char* GetMonthName() const;

  // The broken-down record; milliseconds and weekday are written as 0. Reading a record
  // back leaves the flag unchanged and is true only if every field was stored.
  void GetSystemTime(SystemTimeRecord& record) const;
  [[nodiscard]] bool SetSystemTime(const SystemTimeRecord& record);

 protected:
  BaseTime() = default;
  BaseTime(const BaseTime&) = default;
  BaseTime& operator=(const BaseTime&) = default;
};

// Format into a string; empty when Format fails.
std::string FormatTime(const BaseTime& time, const char* format);

}  // namespace kestrune
