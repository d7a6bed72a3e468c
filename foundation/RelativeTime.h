// A time value packed into one 32-bit word, the form segments keep their start time in.
// The year is a signed offset of at most 15 from the process base year (the local calendar
// year when the process first asks for it), so the raw word means something only inside one
// process: files and messages carry the packed 64-bit form or ticks instead.
//
//   bit 31     sign of the year offset (1 = before the base year)
//   bits 27-30 magnitude of the year offset
//   bits 23-26 month      bits 18-22 day      bits 13-17 hour
//   bits 7-12  minute     bits 1-6   second   bit 0      daylight-saving flag
//
// A new value is 0: the base year, month 0, day 0, 00:00:00, standard time. Plain value type;
// the base year is read once and may then be read by any thread.
#pragma once

#include <cstdint>

#include "foundation/BaseTime.h"

namespace kestrune {

class RelativeTime : public BaseTime {
 public:
  static constexpr int kMaxYearOffset = 15;

  RelativeTime() = default;
  RelativeTime(const RelativeTime&) = default;
  RelativeTime& operator=(const RelativeTime&) = default;

  // The local calendar year read once per process (thread-safe on first use).
  static int GetBaseYear();

  int GetYear() const override;
  int GetMonth() const override;
  int GetDay() const override;
  int GetHour() const override;
  int GetMinute() const override;
  int GetSecond() const override;
  bool GetDst() const override;
  // Accepts base year - 15 to base year + 15.
  [[nodiscard]] bool SetYear(int year) override;
  [[nodiscard]] bool SetMonth(int month) override;
  [[nodiscard]] bool SetDay(int day) override;
  [[nodiscard]] bool SetHour(int hour) override;
  [[nodiscard]] bool SetMinute(int minute) override;
  [[nodiscard]] bool SetSecond(int second) override;
  bool SetDst(bool dst) override;

  bool operator==(const RelativeTime& other) const { return word_ == other.word_; }

 private:
  uint32_t Bits(int shift, int width) const;
  void StoreBits(uint32_t value, int shift, int width);
  bool StoreInRange(int value, int maxValue, int shift, int width);

  uint32_t word_ = 0;
};

}  // namespace kestrune
