/*
 * Checks that GetLocalSystemTime fills every field of its record with the current local time. It
 * converts the record through AbsoluteTime and compares the result with std::time and the C
 * library's localtime.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "foundation/AbsoluteTime.h"
#include "foundation/SystemTimeRecord.h"

using namespace kestrune;

namespace {

TEST(SystemTimeRecordTest, LocalNowIsACompleteRecordOfTheCurrentTime) {
  const time_t before = std::time(nullptr);
  const SystemTimeRecord now = GetLocalSystemTime();
  const time_t after = std::time(nullptr);

  AbsoluteTime value;
  ASSERT_TRUE(value.SetSystemTime(now));
  EXPECT_NE(value.GetDayOfWeek(), 0) << "a real date";
  // The record counts weekdays one lower than GetDayOfWeek, whose 0 would mean no real date.
  EXPECT_EQ(now.dayOfWeek, value.GetDayOfWeek() - 1);
  EXPECT_LT(now.milliseconds, 1000);

  // The same wall clock as the C library's local time, give or take the seconds between.
  std::tm local{};
  ASSERT_NE(localtime_r(&before, &local), nullptr);
  // The flag is taken from localtime, so GetTimeT applies the same daylight offset as the C
  // library.
  value.SetDst(local.tm_isdst > 0);
  const int64_t seconds = value.GetTimeT();
  // The one-hour margin on each side absorbs a daylight change between the two readings.
  EXPECT_GE(seconds, static_cast<int64_t>(before) - 3600) << "within a daylight change";
  EXPECT_LE(seconds, static_cast<int64_t>(after) + 3600);
  EXPECT_NEAR(now.year, local.tm_year + 1900, 1);
}

}  // namespace
