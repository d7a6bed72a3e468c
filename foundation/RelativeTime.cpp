/*
 * Reads and writes the fields of the packed time word. Each getter pulls out one fixed bit field
 * with Bits. Each setter first checks its range and then rewrites only its own field with
 * StoreBits, so the other fields keep their values. The year is kept as a sign bit and a magnitude
 * measured from the base year, and the base year is read from the local clock once per process.
 */
#include "foundation/RelativeTime.h"

#include <ctime>

namespace kestrune {

namespace {

// Each field is a shift and width pair. A width must hold the largest value its setter accepts;
// for example, 59 minutes needs 6 bits.
constexpr int kSignShift = 31;
constexpr int kOffsetShift = 27;
constexpr int kOffsetWidth = 4;
constexpr int kMonthShift = 23;
constexpr int kMonthWidth = 4;
constexpr int kDayShift = 18;
constexpr int kDayWidth = 5;
constexpr int kHourShift = 13;
constexpr int kHourWidth = 5;
constexpr int kMinuteShift = 7;
constexpr int kMinuteWidth = 6;
constexpr int kSecondShift = 1;
constexpr int kSecondWidth = 6;

int ReadLocalYear() {
  const time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    return 1970;  // the clock cannot be broken down; any fixed year keeps values usable
  }
  return local.tm_year + 1900;
}

}  // namespace

int RelativeTime::GetBaseYear() {
  static const int baseYear = ReadLocalYear();
  return baseYear;
}

uint32_t RelativeTime::Bits(int shift, int width) const {
  // Shifting binds tighter than masking. For the month, the word is shifted right 23 and masked
  // with 0xF.
  return word_ >> shift & ((1u << width) - 1);
}

void RelativeTime::StoreBits(uint32_t value, int shift, int width) {
  const uint32_t mask = ((1u << width) - 1) << shift;
  // The value is masked after it is shifted, so bits beyond the width are dropped and never spill
  // into a neighbouring field.
  word_ = (word_ & ~mask) | (value << shift & mask);
}

bool RelativeTime::StoreInRange(int value, int maxValue, int shift, int width) {
  // A rejected value leaves the word as it was, so a failed setter keeps the earlier value. The
  // values 0 for month and day are accepted.
  if (value < 0 || value > maxValue) {
    return false;
  }
  StoreBits(static_cast<uint32_t>(value), shift, width);
  return true;
}

int RelativeTime::GetYear() const {
  const int magnitude = static_cast<int>(Bits(kOffsetShift, kOffsetWidth));
  // With base year 2024, sign 1 and magnitude 3, the year is 2021.
  return GetBaseYear() + (Bits(kSignShift, 1) != 0 ? -magnitude : magnitude);
}

int RelativeTime::GetMonth() const { return static_cast<int>(Bits(kMonthShift, kMonthWidth)); }
int RelativeTime::GetDay() const { return static_cast<int>(Bits(kDayShift, kDayWidth)); }
int RelativeTime::GetHour() const { return static_cast<int>(Bits(kHourShift, kHourWidth)); }
int RelativeTime::GetMinute() const {
  return static_cast<int>(Bits(kMinuteShift, kMinuteWidth));
}
int RelativeTime::GetSecond() const {
  return static_cast<int>(Bits(kSecondShift, kSecondWidth));
}
bool RelativeTime::GetDst() const { return Bits(0, 1) != 0; }

bool RelativeTime::SetYear(int year) {
  // The subtraction is done in 64 bits, so an extreme int year cannot overflow before the range
  // check.
  const int64_t offset = static_cast<int64_t>(year) - GetBaseYear();
  if (offset < -kMaxYearOffset || offset > kMaxYearOffset) {
    return false;
  }
  // With base 2024, year 2020 gives offset -4, stored as sign 1 and magnitude 4. Offset 0 stores
  // sign 0.
  StoreBits(offset < 0 ? 1u : 0u, kSignShift, 1);
  StoreBits(static_cast<uint32_t>(offset < 0 ? -offset : offset), kOffsetShift, kOffsetWidth);
  return true;
}

bool RelativeTime::SetMonth(int month) { return StoreInRange(month, 12, kMonthShift, kMonthWidth); }
bool RelativeTime::SetDay(int day) { return StoreInRange(day, 31, kDayShift, kDayWidth); }
bool RelativeTime::SetHour(int hour) { return StoreInRange(hour, 23, kHourShift, kHourWidth); }
bool RelativeTime::SetMinute(int minute) {
  return StoreInRange(minute, 59, kMinuteShift, kMinuteWidth);
}
bool RelativeTime::SetSecond(int second) {
  return StoreInRange(second, 59, kSecondShift, kSecondWidth);
}

bool RelativeTime::SetDst(bool dst) {
  StoreBits(dst ? 1u : 0u, 0, 1);
  return true;
}

}  // namespace kestrune
