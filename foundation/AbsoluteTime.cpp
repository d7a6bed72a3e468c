/*
 * Keeps a calendar time as separate small integer fields, with setters that range-check every
 * field except the year and the DST flag.
 */
#include "foundation/AbsoluteTime.h"

namespace kestrune {

namespace {

// Outside 0..maxValue the field is left unchanged and false is returned; 0 passes for month and
// day, matching a new value.
bool StoreInRange(int value, int maxValue, uint8_t& field) {
  if (value < 0 || value > maxValue) {
    return false;
  }
  field = static_cast<uint8_t>(value);
  return true;
}

}  // namespace

// The fields are narrowed without checks: a year of 70000 keeps only its low 16 bits and becomes
// 4464, and an out-of-range month wraps the same way.
AbsoluteTime::AbsoluteTime(const BaseTime& other)
    : year_(static_cast<uint16_t>(other.GetYear())),
      month_(static_cast<uint8_t>(other.GetMonth())),
      day_(static_cast<uint8_t>(other.GetDay())),
      hour_(static_cast<uint8_t>(other.GetHour())),
      minute_(static_cast<uint8_t>(other.GetMinute())),
      second_(static_cast<uint8_t>(other.GetSecond())),
      dst_(other.GetDst() ? 1 : 0) {}

bool AbsoluteTime::SetYear(int year) {
  year_ = static_cast<uint16_t>(year);
  return true;
}

bool AbsoluteTime::SetMonth(int month) { return StoreInRange(month, 12, month_); }
bool AbsoluteTime::SetDay(int day) { return StoreInRange(day, 31, day_); }
bool AbsoluteTime::SetHour(int hour) { return StoreInRange(hour, 23, hour_); }
bool AbsoluteTime::SetMinute(int minute) { return StoreInRange(minute, 59, minute_); }
bool AbsoluteTime::SetSecond(int second) { return StoreInRange(second, 59, second_); }

bool AbsoluteTime::SetDst(bool dst) {
  dst_ = dst ? 1 : 0;
  return true;
}

bool AbsoluteTime::operator==(const AbsoluteTime& other) const {
  return GetPacked() == other.GetPacked();
}

}  // namespace kestrune
