// A time value stored as a plain record of fields. A new value has every field 0 (year 0,
// month 0, day 0, 00:00:00, standard time). Plain value type; see BaseTime for the
// conversions and the threading rules.
#pragma once

#include <cstdint>

#include "foundation/BaseTime.h"

namespace kestrune {

class AbsoluteTime : public BaseTime {
 public:
  AbsoluteTime() = default;
  AbsoluteTime(const AbsoluteTime&) = default;
  AbsoluteTime& operator=(const AbsoluteTime&) = default;
  // Copies the fields of any other storage form.
  explicit AbsoluteTime(const BaseTime& other);

  int GetYear() const override { return year_; }
  int GetMonth() const override { return month_; }
  int GetDay() const override { return day_; }
  int GetHour() const override { return hour_; }
  int GetMinute() const override { return minute_; }
  int GetSecond() const override { return second_; }
  bool GetDst() const override { return dst_ != 0; }
  // Stores the low 16 bits of any year; never fails.
  [[nodiscard]] bool SetYear(int year) override;
  [[nodiscard]] bool SetMonth(int month) override;
  [[nodiscard]] bool SetDay(int day) override;
  [[nodiscard]] bool SetHour(int hour) override;
  [[nodiscard]] bool SetMinute(int minute) override;
  [[nodiscard]] bool SetSecond(int second) override;
  bool SetDst(bool dst) override;

  bool operator==(const AbsoluteTime& other) const;

 private:
  uint16_t year_ = 0;
  uint8_t month_ = 0;
  uint8_t day_ = 0;
  uint8_t hour_ = 0;
  uint8_t minute_ = 0;
  uint8_t second_ = 0;
  uint8_t dst_ = 0;  // any non-zero value means daylight-saving time
};

}  // namespace kestrune
