/*
 * Tests RelativeTime, a date-time whose year must lie within 15 years either side of
 * RelativeTime::GetBaseYear. The tests check the year window, the range check on each field, and
 * that the fields pack into the same GetPacked form as an AbsoluteTime with the same fields. They
 * also check that SetPacked and SetTicks refuse years outside the window. Values are compared
 * through Fields, so every field and the daylight flag are checked at once.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "foundation/AbsoluteTime.h"
#include "foundation/RelativeTime.h"
#include "foundation/TimeZoneRecord.h"
#include "tests/foundation/TimeFields.h"

using namespace kestrune;

namespace {

using foundationtest::Fields;

TEST(RelativeTimeTest, BaseYearIsTheLocalYearAndANewValueReadsIt) {
  const time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  const int base = RelativeTime::GetBaseYear();
  EXPECT_NEAR(base, local.tm_year + 1900, 1);  // a run across New Year may differ by one

  const RelativeTime time;
  EXPECT_EQ(time.GetYear(), base);
  // A fresh value has month and day 0, a zeroed clock, and the standard flag S.
  EXPECT_EQ(FormatTime(time, "%m-%d %H:%M:%S %z"), "00-00 00:00:00 S");
}

TEST(RelativeTimeTest, YearRangeAroundTheBaseYear) {
  const int base = RelativeTime::GetBaseYear();
  const struct {
    int offset;
    bool accepted;
  } cases[] = {{0, true}, {-1, true}, {15, true}, {-15, true}, {16, false}, {-16, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    RelativeTime time;
    // The year is moved off the base first, so a refused SetYear visibly keeps base+3 instead of
    // looking like the default.
    ASSERT_TRUE(time.SetYear(base + 3));
    EXPECT_EQ(time.SetYear(base + c.offset), c.accepted);
    EXPECT_EQ(time.GetYear(), c.accepted ? base + c.offset : base + 3);
  }
}

// Every field keeps its own bits: values at both ends of each range, set in an order that
// would show any overlap, read back unchanged and agree with the plain record.
TEST(RelativeTimeTest, FieldsDoNotDisturbEachOther) {
  const int base = RelativeTime::GetBaseYear();
  const struct {
    int year, month, day, hour, minute, second;
    bool dst;
  } cases[] = {
      {base - 15, 12, 31, 23, 59, 59, true},
      {base + 15, 12, 31, 23, 59, 59, false},
      {base - 1, 0, 0, 0, 0, 0, true},
      {base + 7, 1, 1, 1, 1, 1, false},
      {base, 10, 17, 12, 34, 56, true},
  };
  for (const auto& c : cases) {
    AbsoluteTime expected;
    ASSERT_TRUE(expected.SetYear(c.year) && expected.SetMonth(c.month) &&
                expected.SetDay(c.day) && expected.SetHour(c.hour) &&
                expected.SetMinute(c.minute) && expected.SetSecond(c.second));
    expected.SetDst(c.dst);
    SCOPED_TRACE(Fields(expected));

    RelativeTime time;
    time.SetDst(c.dst);
    // The fields are set in the reverse order of the AbsoluteTime above, so any overlap between
    // them changes a field read back later.
    ASSERT_TRUE(time.SetSecond(c.second) && time.SetMinute(c.minute) && time.SetHour(c.hour) &&
                time.SetDay(c.day) && time.SetMonth(c.month) && time.SetYear(c.year));
    EXPECT_EQ(Fields(time), Fields(expected));
    // An equal packed form lets SetPacked and the AbsoluteTime conversion below pass values
    // between the two types.
    EXPECT_EQ(time.GetPacked(), expected.GetPacked());

    RelativeTime fromPacked;
    EXPECT_TRUE(fromPacked.SetPacked(expected.GetPacked()));
    EXPECT_EQ(fromPacked, time);
    EXPECT_EQ(AbsoluteTime(fromPacked), expected);
  }
}

TEST(RelativeTimeTest, RangeChecksOfTheNarrowFields) {
  RelativeTime time;
  EXPECT_FALSE(time.SetMonth(13));  // 4 bits would hold it
  EXPECT_FALSE(time.SetDay(32));
  EXPECT_FALSE(time.SetHour(24));   // 5 bits would hold it
  EXPECT_FALSE(time.SetMinute(60));
  EXPECT_FALSE(time.SetSecond(60));
  EXPECT_FALSE(time.SetSecond(-1));
  // Every refused setter left the value equal to a fresh one.
  EXPECT_EQ(time, RelativeTime());
}

TEST(RelativeTimeTest, PackedYearOutOfRangeResetsTheOtherFields) {
  const int base = RelativeTime::GetBaseYear();
  AbsoluteTime farAway;
  ASSERT_TRUE(farAway.SetYear(base + 16) && farAway.SetMonth(7) && farAway.SetDay(18) &&
              farAway.SetHour(14));
  RelativeTime time;
  ASSERT_TRUE(time.SetYear(base - 2) && time.SetMonth(3) && time.SetDay(4));
  // base+16 is one year past the window, so the packed value is refused.
  EXPECT_FALSE(time.SetPacked(farAway.GetPacked()));
  EXPECT_EQ(time.GetYear(), base - 2) << "a refused year is kept";
  EXPECT_EQ(FormatTime(time, "%m-%d %H:%M:%S %z"), "00-00 00:00:00 S");
}

TEST(RelativeTimeTest, TicksRoundTripWithinTheYearRange) {
  const TimeZoneRecord utc;
  const int base = RelativeTime::GetBaseYear();
  AbsoluteTime start;
  ASSERT_TRUE(start.SetYear(base - 15) && start.SetMonth(1) && start.SetDay(1));
  RelativeTime time;
  // This is the first instant in the window, January 1 of base-15 at 00:00 UTC.
  EXPECT_TRUE(time.SetTicks(start.GetTicks(utc), utc));
  EXPECT_EQ(Fields(time), Fields(start));
  EXPECT_EQ(time.GetTicks(utc), start.GetTicks(utc));
  // One second earlier is December 31 of base-16.
  EXPECT_FALSE(time.SetTicks(start.GetTicks(utc) - kTicksPerSecond, utc))
      << "the year before the range cannot be stored";
}

}  // namespace
