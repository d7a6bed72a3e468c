// Zone-independent behaviour of the time values: setters, text, packed and compact forms,
// calendar arithmetic. Everything that depends on the local zone lives in TimeZonesTest.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/AbsoluteTime.h"
#include "foundation/TimeZoneRecord.h"
#include "tests/foundation/TimeFields.h"

using namespace kestrune;

namespace {

// Builds a value through the public setters. The && chain stops at the first refused setter, so
// one bad argument leaves later fields at zero and fails the expectation.
AbsoluteTime MakeTime(int year, int month, int day, int hour, int minute, int second,
                      bool dst) {
  AbsoluteTime time;
  EXPECT_TRUE(time.SetYear(year) && time.SetMonth(month) && time.SetDay(day) &&
              time.SetHour(hour) && time.SetMinute(minute) && time.SetSecond(second));
  time.SetDst(dst);
  return time;
}

// 2012-07-18 14:05:09, daylight time: the reference value of the archive formats.
AbsoluteTime Reference() { return MakeTime(2012, 7, 18, 14, 5, 9, true); }

using foundationtest::Fields;

// A default value has year 0, packed form 0 and the standard-time flag;
// AddSecondsRefusesOverflowAndNonDates compares an unset value against it.
TEST(AbsoluteTimeTest, NewValueIsAllZero) {
  const AbsoluteTime time;
  EXPECT_EQ(time.GetYear(), 0);
  EXPECT_EQ(time.GetPacked(), 0u);
  EXPECT_FALSE(time.GetDst());
}

// One setter and its getter as captureless lambdas turned into function pointers, so every row
// carries its own field.
struct SetterCase {
  const char* name;
  bool (*set)(AbsoluteTime&, int);
  int (*get)(const AbsoluteTime&);
  int value;
  bool accepted;
};

// Month and day accept 0, and the upper bounds are 12, 31, 23, 59 and 59. The year keeps its low
// 16 bits, 70000 & 0xFFFF = 4464, so that row's getter maps 4464 back to 70000 for the shared
// comparison.
const SetterCase kSetterCases[] = {
    {"month 0", [](AbsoluteTime& t, int v) { return t.SetMonth(v); },
     [](const AbsoluteTime& t) { return t.GetMonth(); }, 0, true},
    {"month 12", [](AbsoluteTime& t, int v) { return t.SetMonth(v); },
     [](const AbsoluteTime& t) { return t.GetMonth(); }, 12, true},
    {"month 13", [](AbsoluteTime& t, int v) { return t.SetMonth(v); },
     [](const AbsoluteTime& t) { return t.GetMonth(); }, 13, false},
    {"month -1", [](AbsoluteTime& t, int v) { return t.SetMonth(v); },
     [](const AbsoluteTime& t) { return t.GetMonth(); }, -1, false},
    {"day 0", [](AbsoluteTime& t, int v) { return t.SetDay(v); },
     [](const AbsoluteTime& t) { return t.GetDay(); }, 0, true},
    {"day 31", [](AbsoluteTime& t, int v) { return t.SetDay(v); },
     [](const AbsoluteTime& t) { return t.GetDay(); }, 31, true},
    {"day 32", [](AbsoluteTime& t, int v) { return t.SetDay(v); },
     [](const AbsoluteTime& t) { return t.GetDay(); }, 32, false},
    {"hour 23", [](AbsoluteTime& t, int v) { return t.SetHour(v); },
     [](const AbsoluteTime& t) { return t.GetHour(); }, 23, true},
    {"hour 24", [](AbsoluteTime& t, int v) { return t.SetHour(v); },
     [](const AbsoluteTime& t) { return t.GetHour(); }, 24, false},
    {"minute 59", [](AbsoluteTime& t, int v) { return t.SetMinute(v); },
     [](const AbsoluteTime& t) { return t.GetMinute(); }, 59, true},
    {"minute 60", [](AbsoluteTime& t, int v) { return t.SetMinute(v); },
     [](const AbsoluteTime& t) { return t.GetMinute(); }, 60, false},
    {"second 59", [](AbsoluteTime& t, int v) { return t.SetSecond(v); },
     [](const AbsoluteTime& t) { return t.GetSecond(); }, 59, true},
    {"second 60", [](AbsoluteTime& t, int v) { return t.SetSecond(v); },
     [](const AbsoluteTime& t) { return t.GetSecond(); }, 60, false},
    {"year 70000 keeps low 16 bits", [](AbsoluteTime& t, int v) { return t.SetYear(v); },
     [](const AbsoluteTime& t) { return t.GetYear() == (70000 & 0xFFFF) ? 70000 : -1; }, 70000,
     true},
};

// Each row starts from a valid value and checks that a refused value leaves the field as it was.
TEST(AbsoluteTimeTest, SettersCheckOnlyTheirOwnRange) {
  for (const SetterCase& c : kSetterCases) {
    SCOPED_TRACE(c.name);
    AbsoluteTime time = MakeTime(2000, 6, 15, 10, 20, 30, false);
    const int before = c.get(time);
    EXPECT_EQ(c.set(time, c.value), c.accepted);
    EXPECT_EQ(c.get(time), c.accepted ? c.value : before);
  }
  AbsoluteTime february = MakeTime(2001, 2, 1, 0, 0, 0, false);
  // Whether the day exists in that month is only checked later, by GetDayOfWeek, GetTicks and
  // GetTimeT, which the tests below show refusing such values.
  EXPECT_TRUE(february.SetDay(31)) << "no cross-field check";
}

// The packed form keeps the year in the top 16 bits, then one byte each for month, day, hour,
// minute and second, and the daylight flag in the lowest byte. Here that is 0x07DC, 0x07, 0x12,
// 0x0E, 0x05, 0x09, then 0x01 for daylight time.
TEST(BaseTimeTest, PackedFormOfTheReferenceValue) {
  const AbsoluteTime reference = Reference();
  EXPECT_EQ(reference.GetPacked(), 0x07DC07120E050901ull);

  AbsoluteTime back;
  EXPECT_TRUE(back.SetPacked(0x07DC07120E050901ull));
  EXPECT_EQ(back, reference);

  // Packed values order like the fields, year first.
  EXPECT_LT(MakeTime(2012, 7, 18, 14, 5, 9, false).GetPacked(), reference.GetPacked());
  EXPECT_LT(reference.GetPacked(), MakeTime(2012, 7, 18, 14, 5, 10, false).GetPacked());
  EXPECT_LT(MakeTime(2011, 12, 31, 23, 59, 59, true).GetPacked(), reference.GetPacked());
}

TEST(BaseTimeTest, SetPackedResetsARefusedValue) {
  struct Case {
    uint64_t packed;
    const char* expected;
  } const cases[] = {
      // Month 13 with a year: everything goes back to zero.
      {0x07DC0D120E050901ull, "0000-00-00 00:00:00 S"},
      // Second 60 with a year.
      {0x07DC07120E053C01ull, "0000-00-00 00:00:00 S"},
      // No year part: no reset, the fields that were accepted stay.
      {0x00000D120E050901ull, "0000-05-18 14:05:09 D"},
  };
  // Each refusal starts from a filled value, so the expected text shows what was reset or kept. In
  // the last row the year becomes 0, the refused month 0x0D leaves 5, and day, hour, minute,
  // second and flag are taken.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    AbsoluteTime time = MakeTime(1999, 5, 6, 7, 8, 9, false);
    EXPECT_FALSE(time.SetPacked(c.packed));
    EXPECT_EQ(Fields(time), c.expected);
  }
}

// Each row checks both the count Format returns, which excludes the NUL, and the text. %c ends
// with a line break that %C leaves out, %e writes the compact form shown in CompactForm, an
// unknown conversion is copied as written, and a lone trailing % stays.
TEST(BaseTimeTest, FormatConversions) {
  struct Case {
    const char* format;
    const char* expected;
  } const cases[] = {
      {"%Y-%m-%d", "2012-07-18"},
      {"%m-%d-%Y %H:%M:%S", "07-18-2012 14:05:09"},
      {"%x", "2012.07.18-14:05:09-D"},
      {"%X", "Wed-2012.07.18-14:05:09-D"},
      {"%c", "Wed Jul 18 14:05:09 2012\n"},
      {"%C", "Wed Jul 18 14:05:09 2012"},
      {"%a %A %b %B", "Wed Wednesday Jul July"},
      {"%y|%I|%p|%w|%z|%Z|%%", "12|02|PM|3|D|Daylight Savings Time|%"},
      {"%e", "QZok59"},
      {"%Q", "%Q"},
      {"trailing %", "trailing %"},
      {"", ""},
  };
  const AbsoluteTime reference = Reference();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    char buffer[64];
    const int written = reference.Format(c.format, buffer, sizeof buffer);
    EXPECT_EQ(written, static_cast<int>(std::strlen(c.expected)));
    EXPECT_STREQ(buffer, c.expected);
  }
}

// Midnight gives 12 AM and noon 12 PM. A five-digit year prints its last four digits for %Y and
// last two for %y. An invalid month or date gives "<invalid>", cut to three characters by %a and
// %b. %w counts from 0 on Sunday.
TEST(BaseTimeTest, FormatOfOtherValues) {
  struct Case {
    AbsoluteTime time;
    const char* format;
    const char* expected;
  } const cases[] = {
      {MakeTime(2012, 7, 18, 0, 0, 0, false), "%I %p %z %Z", "12 AM S Standard Time"},
      {MakeTime(2012, 7, 18, 12, 0, 0, false), "%I %p", "12 PM"},
      {MakeTime(12345, 1, 1, 0, 0, 0, false), "%Y %y", "2345 45"},
      {MakeTime(2012, 0, 0, 0, 0, 0, false), "%a|%A|%b|%B", "<in|<invalid>|<in|<invalid>"},
      {MakeTime(2012, 2, 30, 0, 0, 0, false), "%A %B", "<invalid> February"},
      {MakeTime(2024, 12, 29, 0, 0, 0, false), "%a %w", "Sun 0"},
      {MakeTime(2025, 1, 4, 0, 0, 0, false), "%A %w", "Saturday 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatTime(c.time, c.format), c.expected);
  }
}

// Size counts the NUL, so "%Y" needs 5. Literal text that runs out of room is cut short without
// error. A conversion that does not fit whole fails with -1, even after text has filled the
// buffer, as "a%x" with size 2 shows.
TEST(BaseTimeTest, FormatRoomAndFailures) {
  struct Case {
    const char* format;
    int size;
    int result;
    const char* text;  // checked when the result is not -1
  } const cases[] = {
      {"%Y", 4, -1, nullptr},
      {"%Y", 5, 4, "2012"},
      {"%Y-%m", 5, 4, "2012"},  // the room is used up: no error
      {"abcdefgh", 5, 4, "abcd"},
      {"ab", 1, 0, ""},
      {"%j", 64, -1, nullptr},
      {"%U", 64, -1, nullptr},
      {"%W", 64, -1, nullptr},
      {"%p", 4, -1, nullptr},  // needs 4 although it writes 2
      {"%p", 5, 2, "PM"},
      {"%e", 6, -1, nullptr},
      {"%Q", 2, -1, nullptr},
      {"%Z", 22, 21, "Daylight Savings Time"},
      {"%Z", 21, -1, nullptr},
      {"%x", 22, 21, "2012.07.18-14:05:09-D"},
      {"%x", 21, -1, nullptr},  // a composite needs room for its whole result
      {"%x", 6, -1, nullptr},
      {"a%x", 2, -1, nullptr},
  };
  const AbsoluteTime reference = Reference();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " in " + std::to_string(c.size));
    char buffer[80];
    // Filling with 'X' makes a write at index size, one past the room given, show up in the check
    // below.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(reference.Format(c.format, buffer, c.size), c.result);
    if (c.result >= 0) {
      EXPECT_STREQ(buffer, c.text);
    }
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer";
  }
  char buffer[8];
  // A null format, a null buffer or zero room fails.
  EXPECT_EQ(reference.Format(nullptr, buffer, 8), -1);
  EXPECT_EQ(reference.Format("%Y", nullptr, 8), -1);
  EXPECT_EQ(reference.Format("%Y", buffer, 0), -1);
  // %w fails for month 0, whose weekday is unknown.
  EXPECT_EQ(MakeTime(2012, 0, 1, 0, 0, 0, false).Format("%w", buffer, 8), -1);
  // %e fails for a year below 1800, which the compact form cannot hold.
  EXPECT_EQ(MakeTime(1799, 1, 1, 0, 0, 0, false).Format("%e", buffer, 8), -1);
}

// A literal in the format skips any one character of the text, so "/" passes for "-". Fields need
// their full digit count, so a two-digit year or one-digit hour fails. Text ending between fields
// keeps what was read and succeeds, empty text fails, and %a, %y, %x and %p are refused.
TEST(BaseTimeTest, ParseRules) {
  struct Case {
    const char* format;
    const char* text;
    bool ok;
    const char* fields;  // after parsing into 1999-05-06 07:08:09 S
  } const cases[] = {
      {"%Y-%m-%d", "2012/07/18", true, "2012-07-18 07:08:09 S"},
      {"%Y-%m-%d", "2012-07", true, "2012-07-06 07:08:09 S"},
      {"%Y-%m-%d", "12-07-18", false, "1999-05-06 07:08:09 S"},
      {"%Y.%m.%d-%H:%M:%S-%z", "2012.07.18-14:05:09-D", true, "2012-07-18 14:05:09 D"},
      {"%H:%M%z", "23:59s", true, "1999-05-06 23:59:09 S"},
      {"%z", "d", true, "1999-05-06 07:08:09 D"},
      {"%z", "x", false, "1999-05-06 07:08:09 S"},
      {"%e", "QZok59", true, "2012-07-18 14:05:09 D"},
      {"%e", "QZok5", false, "1999-05-06 07:08:09 S"},
      {"%m", "13", false, "1999-05-06 07:08:09 S"},
      {"%Y %m", "2012 13", false, "2012-05-06 07:08:09 S"},  // fields read so far stay
      {"%S", "6x", false, "1999-05-06 07:08:09 S"},
      {"%H", "7", false, "1999-05-06 07:08:09 S"},
      {"%%%Y", "#2012", true, "2012-05-06 07:08:09 S"},  // "%%" skips one character
      {"%q%Y", "#2012", true, "2012-05-06 07:08:09 S"},
      {"%Y", "2012 and more", true, "2012-05-06 07:08:09 S"},
      {"%a", "Wed", false, "1999-05-06 07:08:09 S"},
      {"%y", "12", false, "1999-05-06 07:08:09 S"},
      {"%x", "2012.07.18-14:05:09-D", false, "1999-05-06 07:08:09 S"},
      {"%p", "PM", false, "1999-05-06 07:08:09 S"},
      {"%Y", "", false, "1999-05-06 07:08:09 S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " <- " + c.text);
    AbsoluteTime time = MakeTime(1999, 5, 6, 7, 8, 9, false);
    // A length of 0 lets parsing run to the text's NUL, as in every row here.
    EXPECT_EQ(time.Parse(c.format, c.text, 0), c.ok);
    EXPECT_EQ(Fields(time), c.fields);
  }
}

TEST(BaseTimeTest, ParseHonoursLengthAndMissingArguments) {
  AbsoluteTime time = MakeTime(1999, 5, 6, 7, 8, 9, false);
  // Only the first 7 characters count: the day is not reached.
  EXPECT_TRUE(time.Parse("%Y-%m-%d", "2012-07-18", 7));
  EXPECT_EQ(Fields(time), "2012-07-06 07:08:09 S");
  // A length beyond the NUL stops at the NUL.
  EXPECT_FALSE(time.Parse("%Y", "20", 40));
  // A null format or text is refused.
  EXPECT_FALSE(time.Parse(nullptr, "2012", 0));
  EXPECT_FALSE(time.Parse("%Y", nullptr, 0));
}

// The compact form covers years 1800 through 2311 and round-trips every field, including the
// daylight flag and a month and day of 0. GetCompact fails just outside that range.
TEST(BaseTimeTest, CompactForm) {
  struct Case {
    AbsoluteTime time;
    const char* compact;  // nullptr: GetCompact fails
  } const cases[] = {
      {MakeTime(1800, 1, 1, 0, 0, 0, false), "00X000"},
      {Reference(), "QZok59"},
      {MakeTime(2311, 12, 31, 23, 59, 59, true), "#@Vtxx"},
      {MakeTime(2000, 0, 0, 0, 0, 0, false), "P00000"},
      {MakeTime(1799, 12, 31, 23, 59, 59, false), nullptr},
      {MakeTime(2312, 1, 1, 0, 0, 0, false), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Fields(c.time));
    // Six characters and the NUL.
    char compact[7] = {};
    ASSERT_EQ(c.time.GetCompact(compact), c.compact != nullptr);
    if (c.compact == nullptr) {
      continue;
    }
    EXPECT_STREQ(compact, c.compact);
    // Starting from an unrelated value shows that SetCompact sets every field.
    AbsoluteTime back = MakeTime(1999, 5, 6, 7, 8, 9, false);
    EXPECT_TRUE(back.SetCompact(compact));
    EXPECT_EQ(back, c.time);
  }
}

TEST(BaseTimeTest, SetCompactRefusals) {
  struct Case {
    const char* text;
    const char* fields;  // fields after the refusal, from 1999-05-06 07:08:09 S
  } const cases[] = {
      {"QZok5!", "1999-05-06 07:08:09 S"},  // characters are checked before any setter
      {"QZo", "1999-05-06 07:08:09 S"},     // short text: stops at the NUL
      {"0@W000", "1807-05-06 07:08:09 S"},  // month 13 refused after the year
      {"00X0z0", "1800-01-01 00:08:09 S"},  // minute 61 refused after the hour
      {"00Xu00", "1800-01-01 07:08:09 D"},  // hour 24 refused after the flag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Going by the rows, SetCompact applies year, month, day, flag, hour and minute in turn,
    // keeping those set before a refusal.
    AbsoluteTime time = MakeTime(1999, 5, 6, 7, 8, 9, false);
    EXPECT_FALSE(time.SetCompact(c.text));
    EXPECT_EQ(Fields(time), c.fields);
  }
}

// GetDayOfWeek counts from 1 on Sunday, so Wednesday is 4 where %w gives 3. It returns 0 for a day
// past the month's end, a February 29 in a century year not divisible by 400, month 0, or a day
// before 1601.
TEST(BaseTimeTest, DayOfWeekAndNames) {
  struct Case {
    AbsoluteTime time;
    int dayOfWeek;
    const char* dayName;
  } const cases[] = {
      {MakeTime(1601, 1, 1, 0, 0, 0, false), 2, "Monday"},
      {MakeTime(1970, 1, 1, 0, 0, 0, false), 5, "Thursday"},
      {MakeTime(2000, 2, 29, 23, 59, 59, true), 3, "Tuesday"},
      {Reference(), 4, "Wednesday"},
      {MakeTime(2024, 12, 28, 0, 0, 0, false), 7, "Saturday"},
      {MakeTime(30827, 12, 31, 0, 0, 0, false), 6, "Friday"},
      {MakeTime(1900, 2, 29, 0, 0, 0, false), 0, "<invalid>"},
      {MakeTime(2001, 4, 31, 0, 0, 0, false), 0, "<invalid>"},
      {MakeTime(2001, 0, 1, 0, 0, 0, false), 0, "<invalid>"},
      {MakeTime(1600, 12, 31, 0, 0, 0, false), 0, "<invalid>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Fields(c.time));
    EXPECT_EQ(c.time.GetDayOfWeek(), c.dayOfWeek);
    EXPECT_STREQ(c.time.GetDayName(), c.dayName);
  }
  EXPECT_STREQ(MakeTime(2001, 12, 1, 0, 0, 0, false).GetMonthName(), "December");
  EXPECT_STREQ(MakeTime(2001, 0, 1, 0, 0, 0, false).GetMonthName(), "<invalid>");
}

TEST(BaseTimeTest, SystemTimeRecordRoundTrip) {
  SystemTimeRecord record;
  record.dayOfWeek = 5;
  record.milliseconds = 999;
  // The dayOfWeek and milliseconds set beforehand come back as 0.
  Reference().GetSystemTime(record);
  EXPECT_EQ(record, (SystemTimeRecord{2012, 7, 0, 18, 14, 5, 9, 0}));

  AbsoluteTime time = MakeTime(1999, 5, 6, 7, 8, 9, false);
  EXPECT_TRUE(time.SetSystemTime(record));
  EXPECT_EQ(Fields(time), "2012-07-18 14:05:09 S") << "the flag is left alone";

  // SetSystemTime refuses a month the setters refuse.
  record.month = 13;
  EXPECT_FALSE(time.SetSystemTime(record));
}

// Ticks against explicit zone records, so the arithmetic is checked in every zone.
TEST(BaseTimeTest, TicksScaleAndOriginWithoutZoneShift) {
  // Ticks count 100 ns units from the start of 1601, so one second is 10,000,000. The 1970 row is
  // 134,774 days, or 11,644,473,600 seconds, times 10^7. The default zone record adds no offset
  // here, as these numbers show.
  const TimeZoneRecord utc;
  struct Case {
    AbsoluteTime time;
    int64_t ticks;
  } const cases[] = {
      {MakeTime(1601, 1, 1, 0, 0, 0, false), 0},
      {MakeTime(1601, 1, 1, 0, 0, 1, false), 10'000'000},
      {MakeTime(1970, 1, 1, 0, 0, 0, false), 116'444'736'000'000'000},
      {MakeTime(2000, 3, 1, 0, 0, 0, false), 125'963'424'000'000'000},
      {MakeTime(2012, 7, 18, 14, 5, 9, false), 129'870'939'090'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Fields(c.time));
    EXPECT_EQ(c.time.GetTicks(utc), c.ticks);
    AbsoluteTime back = MakeTime(1999, 5, 6, 7, 8, 9, true);
    // 9,999,999 ticks is just under one second, so the result matches the whole-second value.
    EXPECT_TRUE(back.SetTicks(c.ticks + 9'999'999, utc)) << "sub-second parts are dropped";
    EXPECT_EQ(Fields(back), Fields(c.time));
  }
  AbsoluteTime time;
  // Negative ticks are refused. INT64_MAX / 10^7 is about 922,337,203,685 seconds, some 29,227
  // years after 1601, which lands in 30828.
  EXPECT_FALSE(time.SetTicks(-1, utc));
  EXPECT_TRUE(time.SetTicks(INT64_MAX, utc));
  EXPECT_EQ(time.GetYear(), 30828);
  EXPECT_EQ(FormatTime(time, "%m-%d %H:%M:%S %z"), "09-14 02:48:05 S");
  // A value that is no real date gives 0 ticks.
  EXPECT_EQ(MakeTime(2001, 2, 29, 0, 0, 0, false).GetTicks(utc), 0) << "no real date";
}

TEST(BaseTimeTest, AddSecondsRefusesOverflowAndNonDates) {
  AbsoluteTime time = Reference();
  // Both refusals leave the value unchanged. 500 × 366 × 86400 = 15,811,200,000 seconds back would
  // land before 1601.
  EXPECT_FALSE(time.AddSeconds(INT64_MAX));
  EXPECT_FALSE(time.AddSeconds(-500LL * 366 * 86400));
  EXPECT_EQ(time, Reference());
  AbsoluteTime unset;
  // An unset value with year 0 is no date and cannot be moved.
  EXPECT_FALSE(unset.AddSeconds(1));
  EXPECT_EQ(unset, AbsoluteTime());
}

TEST(BaseTimeTest, CalendarSecondsRefuseWhatNoValueCanHold) {
  AbsoluteTime time = Reference();
  EXPECT_FALSE(time.SetTimeT(INT64_MAX)) << "the C library cannot break it down";
  // 10^13 seconds is about 316,900 years, well past the 65,535 a 16-bit year holds.
  EXPECT_FALSE(time.SetTimeT(10'000'000'000'000)) << "a year beyond 16 bits";
  EXPECT_EQ(time, Reference());
  // GetTimeT returns -1 for month 0 or a day past the month's end.
  EXPECT_EQ(MakeTime(2012, 0, 18, 0, 0, 0, false).GetTimeT(), -1);
  EXPECT_EQ(MakeTime(2012, 2, 30, 0, 0, 0, false).GetTimeT(), -1);
}

}  // namespace
