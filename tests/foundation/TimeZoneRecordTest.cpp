// The zone record on its own: reading POSIX rules and TZif files, and the daylight-saving
// decision with explicit records, so it runs the same in any local zone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/AbsoluteTime.h"
#include "foundation/TimeZoneRecord.h"
#include "tests/support/Files.h"

using namespace kestrune;

namespace {

TimeZoneRecord Parse(const char* rule) {
  TimeZoneRecord record;
  EXPECT_TRUE(TimeZoneRecord::FromPosixRule(rule, record)) << rule;
  return record;
}

struct RuleCase {
  const char* rule;
  int bias;
  int daylightBias;
  TimeZoneRule daylightRule;
  TimeZoneRule standardRule;
  bool reversed = false;  // read the other way round
};

// {month, dayOfWeek, occurrence, hour, minute, second}
const RuleCase kRuleCases[] = {
    {"EST5EDT,M3.2.0,M11.1.0", 300, -60, {3, 0, 2, 2, 0, 0}, {11, 0, 1, 2, 0, 0}},
    {"EST5EDT", 300, -60, {3, 0, 2, 2, 0, 0}, {11, 0, 1, 2, 0, 0}},
    {"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, {3, 0, 5, 2, 0, 0}, {10, 0, 5, 3, 0, 0}},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, -60, {10, 0, 1, 2, 0, 0}, {4, 0, 1, 3, 0, 0}},
    {"<+0530>-5:30", -330, 0, {}, {}},
    {"UTC0", 0, 0, {}, {}},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 120, -60, {3, 0, 5, -1, 0, 0}, {10, 0, 5, 0, 0, 0}},
    {"EET-2EEST,M3.4.4/50,M10.4.4/50", -120, -60, {3, 4, 4, 50, 0, 0}, {10, 4, 4, 50, 0, 0}},
    // Daylight saving written backwards: winter (GMT) is standard time, summer (IST) daylight.
    {"IST-1GMT0,M10.5.0,M3.5.0/1", 0, -60, {3, 0, 5, 1, 0, 0}, {10, 0, 5, 2, 0, 0}, true},
    {"<+01>-1<+00>0,M10.5.0/3,M3.5.0/2", 0, -60, {3, 0, 5, 2, 0, 0}, {10, 0, 5, 3, 0, 0}, true},
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", -630, -30, {10, 0, 1, 2, 0, 0}, {4, 0, 1, 2, 0, 0}},
    {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", -765, -60, {9, 0, 5, 2, 45, 0},
     {4, 0, 1, 3, 45, 0}},
    {"<+00>0<+02>-2,M3.5.0/1,M10.5.0/3", 0, -120, {3, 0, 5, 1, 0, 0}, {10, 0, 5, 3, 0, 0}},
    {"XST3XDT,M3.2.0/-1:30:15,M11.1.0/+167", 180, -60, {3, 0, 2, -1, -30, -15},
     {11, 0, 1, 167, 0, 0}},
    // Day-of-year transitions have no weekday form: the standard offset stays, no rules.
    {"AAA3BBB,J60,J300", 180, 0, {}, {}},
    {"AAA3BBB,59/1,300", 180, 0, {}, {}},
};

TEST(TimeZoneRecordTest, PosixRules) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(c.rule);
    const TimeZoneRecord record = Parse(c.rule);
    EXPECT_EQ(record.bias, c.bias);
    EXPECT_EQ(record.standardBias, 0);
    EXPECT_EQ(record.daylightBias, c.daylightBias);
    EXPECT_EQ(record.daylightRule, c.daylightRule);
    EXPECT_EQ(record.standardRule, c.standardRule);
    EXPECT_EQ(record.daylightReversed, c.reversed);
  }
}

TEST(TimeZoneRecordTest, MalformedPosixRulesAreRefused) {
  const char* const bad[] = {
      "",          "EST",  "5",   "ES5", "<+05",  "<>5",   "EST5EDT,", "EST5EDT,M3.2.0",
      "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M0.1.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0",
      "EST5EDT,M3.0.0,M11.1.0",  "EST5EDT,M3.2.7,M11.1.0", "EST5EDT,M3.2.0,M11.1.0,",
      "EST5EDT,M3.2.0/168,M11.1.0", "EST5EDT,J0,J5", "EST5EDT,366,5", "EST5:60",
      "EST5EDT;M3.2.0,M11.1.0", "EST5 ",
  };
  for (const char* rule : bad) {
    SCOPED_TRACE(rule);
    TimeZoneRecord record;
    record.bias = 12345;
    EXPECT_FALSE(TimeZoneRecord::FromPosixRule(rule, record));
    EXPECT_EQ(record.bias, 12345) << "a refused rule leaves the record alone";
  }
}

// Standard-time instants around the changes of 2026.
struct DaylightCase {
  const char* rule;
  int month, day, hour, minute, second;
  bool daylight;
};

const DaylightCase kDaylightCases[] = {
    // 2026-03-08 02:00 standard starts daylight time; it ends 2026-11-01 02:00 daylight time,
    // which is 01:00 standard time.
    {"EST5EDT,M3.2.0,M11.1.0", 3, 8, 1, 59, 59, false},
    {"EST5EDT,M3.2.0,M11.1.0", 3, 8, 2, 0, 0, true},
    {"EST5EDT,M3.2.0,M11.1.0", 11, 1, 0, 59, 59, true},
    {"EST5EDT,M3.2.0,M11.1.0", 11, 1, 1, 0, 0, false},
    // Southern hemisphere: daylight time spans the year's end.
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1, 15, 12, 0, 0, true},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 7, 15, 12, 0, 0, false},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 4, 5, 1, 59, 59, true},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 4, 5, 2, 0, 0, false},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 10, 4, 1, 59, 59, false},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 10, 4, 2, 0, 0, true},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 12, 31, 23, 59, 59, true},
    // Transition times before midnight: last Sunday of March (29th) at -1:00 is the 28th
    // 23:00; last Sunday of October (25th) at 0:00 daylight time is the 24th 23:00 standard.
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 3, 28, 22, 59, 59, false},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 3, 28, 23, 0, 0, true},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 10, 24, 22, 59, 59, true},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 10, 24, 23, 0, 0, false},
    // Beyond 24 h: the 4th Thursday of March (26th) + 50 h is the 28th 02:00; of October
    // (22nd) + 50 h is the 24th 02:00 daylight time, 01:00 standard.
    {"EET-2EEST,M3.4.4/50,M10.4.4/50", 3, 28, 1, 59, 59, false},
    {"EET-2EEST,M3.4.4/50,M10.4.4/50", 3, 28, 2, 0, 0, true},
    {"EET-2EEST,M3.4.4/50,M10.4.4/50", 10, 24, 0, 59, 59, true},
    {"EET-2EEST,M3.4.4/50,M10.4.4/50", 10, 24, 1, 0, 0, false},
    // Daylight saving written backwards: read as winter standard time (GMT) and summer daylight
    // time (IST). Summer starts 2026-03-29 01:00 GMT and ends 2026-10-25 02:00 IST, which is
    // 01:00 GMT.
    {"IST-1GMT0,M10.5.0,M3.5.0/1", 1, 15, 12, 0, 0, false},
    {"IST-1GMT0,M10.5.0,M3.5.0/1", 7, 15, 12, 0, 0, true},
    {"IST-1GMT0,M10.5.0,M3.5.0/1", 3, 29, 0, 59, 59, false},
    {"IST-1GMT0,M10.5.0,M3.5.0/1", 3, 29, 1, 0, 0, true},
    {"IST-1GMT0,M10.5.0,M3.5.0/1", 10, 25, 0, 59, 59, true},
    {"IST-1GMT0,M10.5.0,M3.5.0/1", 10, 25, 1, 0, 0, false},
    // Occurrence 5 in a month with only four such weekdays: February 2026 has four Sundays.
    {"XST3XDT,M2.5.0,M11.1.0", 2, 22, 1, 59, 59, false},
    {"XST3XDT,M2.5.0,M11.1.0", 2, 22, 2, 0, 0, true},
    {"<+0530>-5:30", 7, 15, 12, 0, 0, false},
};

TEST(TimeZoneRecordTest, DaylightDecision) {
  for (const DaylightCase& c : kDaylightCases) {
    const TimeZoneRecord zone = Parse(c.rule);
    AbsoluteTime standard;
    ASSERT_TRUE(standard.SetYear(2026) && standard.SetMonth(c.month) && standard.SetDay(c.day) &&
                standard.SetHour(c.hour) && standard.SetMinute(c.minute) &&
                standard.SetSecond(c.second));
    SCOPED_TRACE(std::string(c.rule) + " at " + FormatTime(standard, "%m-%d %H:%M:%S"));
    const int64_t ticks = standard.GetTicks(zone);
    EXPECT_EQ(zone.IsDaylight(ticks), c.daylight);

    // SetTicks shows the wall clock of that instant and GetTicks gives the instant back.
    AbsoluteTime wall;
    ASSERT_TRUE(wall.SetTicks(ticks, zone));
    EXPECT_EQ(wall.GetDst(), c.daylight);
    EXPECT_EQ(wall.GetTicks(zone), ticks);
    const int64_t shiftMinutes = c.daylight ? -zone.daylightBias : 0;
    EXPECT_EQ(wall.GetTicks(TimeZoneRecord{}) - ticks, shiftMinutes * 60 * kTicksPerSecond);
  }
}

// Adding across the changes of New York 2026 moves the wall clock and the flag.
TEST(TimeZoneRecordTest, ArithmeticAcrossTheChangeNights) {
  const TimeZoneRecord zone = Parse("EST5EDT,M3.2.0,M11.1.0");
  struct Case {
    const char* from;
    int64_t seconds;
    const char* to;
  } const cases[] = {
      {"2026.03.08-01:30:00-S", 3600, "2026.03.08-03:30:00-D"},
      {"2026.03.08-03:30:00-D", -3600, "2026.03.08-01:30:00-S"},
      {"2026.03.08-01:59:59-S", 1, "2026.03.08-03:00:00-D"},
      {"2026.11.01-00:30:00-D", 3600, "2026.11.01-01:30:00-D"},
      {"2026.11.01-01:30:00-D", 3600, "2026.11.01-01:30:00-S"},
      {"2026.11.01-01:59:59-D", 1, "2026.11.01-01:00:00-S"},
      {"2026.11.01-01:30:00-S", -3600, "2026.11.01-01:30:00-D"},
      {"2026.03.07-12:00:00-S", 86400, "2026.03.08-13:00:00-D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    AbsoluteTime time;
    ASSERT_TRUE(time.Parse("%Y.%m.%d-%H:%M:%S-%z", c.from, 0));
    ASSERT_TRUE(time.SetTicks(time.GetTicks(zone) + c.seconds * kTicksPerSecond, zone));
    EXPECT_EQ(FormatTime(time, "%x"), c.to);
  }
}

TEST(TimeZoneRecordTest, ZoneWithoutDaylightSavingNeverShiftsOrFlags) {
  const TimeZoneRecord zone = Parse("<+0530>-5:30");
  AbsoluteTime time;
  ASSERT_TRUE(time.Parse("%Y.%m.%d-%H:%M:%S-%z", "2026.07.15-12:00:00-D", 0));
  const int64_t ticks = time.GetTicks(zone);
  EXPECT_EQ(ticks, time.GetTicks(TimeZoneRecord{})) << "the flag means nothing here";
  ASSERT_TRUE(time.SetTicks(ticks, zone));
  EXPECT_EQ(FormatTime(time, "%x"), "2026.07.15-12:00:00-S");
}

// --- TZif files --------------------------------------------------------------------------

void PutBigEndian32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(value >> shift & 0xFF));
  }
}

// A TZif file with the given UT offsets (seconds) as types, one transition per type in
// order (the last one is in force), and a footer for version 2.
std::string MakeTzif(char version, const std::vector<int32_t>& offsets, const char* footer) {
  auto block = [&](int timeBytes) {
    std::string out = "TZif";
    out.push_back(version);
    out.append(15, '\0');
    for (uint32_t count : {0u, 0u, 0u, static_cast<uint32_t>(offsets.size()),
                           static_cast<uint32_t>(offsets.size()), 4u}) {
      PutBigEndian32(out, count);
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
      if (timeBytes == 8) {
        PutBigEndian32(out, 0);
      }
      PutBigEndian32(out, static_cast<uint32_t>(1'000'000 * i));
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
      out.push_back(static_cast<char>(i));
    }
    for (int32_t offset : offsets) {
      PutBigEndian32(out, static_cast<uint32_t>(offset));
      out.push_back('\0');
      out.push_back('\0');
    }
    out.append("ABC", 4);
    return out;
  };
  std::string file = block(4);
  if (version != '\0') {
    file += block(8);
    file += std::string("\n") + footer + "\n";
  }
  return file;
}

class TzifFileTest : public ::testing::Test {
 protected:
  const char* Write(const std::string& bytes) {
    path_ = scratch_.Write("zone.tzif", bytes);
    return path_.c_str();
  }

  testsupport::ScratchDir scratch_{"tzif"};
  std::string path_;
};

TEST_F(TzifFileTest, FooterRuleOrLastOffset) {
  struct Case {
    const char* name;
    std::string bytes;
    int bias;
    bool hasRules;
  } const cases[] = {
      {"v2 footer", MakeTzif('2', {-18000, -14400}, "EST5EDT,M3.2.0,M11.1.0"), 300, true},
      {"v3 footer", MakeTzif('3', {3600}, "<+0530>-5:30"), -330, false},
      {"v2 empty footer", MakeTzif('2', {0, 19800}, ""), -330, false},
      {"v2 unreadable footer", MakeTzif('2', {0, 20700}, "nonsense"), -345, false},
      {"v1 without footer", MakeTzif('\0', {0, -10800}, ""), 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimeZoneRecord record;
    ASSERT_TRUE(TimeZoneRecord::FromTzifFile(Write(c.bytes), record));
    EXPECT_EQ(record.bias, c.bias);
    EXPECT_EQ(record.HasDaylightRule(), c.hasRules);
  }
}

TEST_F(TzifFileTest, DamagedFilesAreRefused) {
  const std::string good = MakeTzif('2', {-18000}, "EST5EDT,M3.2.0,M11.1.0");
  std::string badIndex = MakeTzif('\0', {0}, "");
  badIndex[44 + 4] = 7;  // the transition names a type that does not exist
  std::string noTypes = good;
  noTypes[36 + 3] = 0;
  std::string hugeCounts = good;
  hugeCounts[32] = '\x7F';
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not TZif", "TZjf" + good.substr(4)},
      {"cut in the first header", good.substr(0, 30)},
      {"cut in the second block", good.substr(0, good.size() / 2 + 20)},
      {"type index out of range", badIndex},
      {"no types", noTypes},
      {"absurd counts", hugeCounts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimeZoneRecord record;
    record.bias = 12345;
    EXPECT_FALSE(TimeZoneRecord::FromTzifFile(Write(c.bytes), record));
    EXPECT_EQ(record.bias, 12345);
  }
  TimeZoneRecord record;
  EXPECT_FALSE(TimeZoneRecord::FromTzifFile("/nonexistent/zone", record));
  EXPECT_FALSE(TimeZoneRecord::FromTzifFile("/", record));
}

TEST(TimeZoneRecordTest, EnvironmentValues) {
  const TimeZoneRecord newYork = Parse("EST5EDT,M3.2.0,M11.1.0");
  auto same = [](const TimeZoneRecord& a, const TimeZoneRecord& b) {
    return a.bias == b.bias && a.daylightBias == b.daylightBias &&
           a.daylightRule == b.daylightRule && a.standardRule == b.standardRule;
  };
  EXPECT_TRUE(same(TimeZoneRecord::FromEnvironment("America/New_York"), newYork));
  EXPECT_TRUE(same(TimeZoneRecord::FromEnvironment(":America/New_York"), newYork));
  EXPECT_TRUE(same(TimeZoneRecord::FromEnvironment("/usr/share/zoneinfo/America/New_York"),
                   newYork));
  EXPECT_TRUE(same(TimeZoneRecord::FromEnvironment("EST5EDT,M3.2.0,M11.1.0"), newYork));
  EXPECT_EQ(TimeZoneRecord::FromEnvironment("Asia/Kolkata").bias, -330);
  // What cannot be read is UTC, as for the C library.
  for (const char* utc : {"", "Nowhere/Zone", ":EST5EDT,M3.2.0,M11.1.0", "garbage"}) {
    SCOPED_TRACE(utc);
    const TimeZoneRecord record = TimeZoneRecord::FromEnvironment(utc);
    EXPECT_EQ(record.bias, 0);
    EXPECT_FALSE(record.HasDaylightRule());
  }
  TimeZoneRecord machine;
  if (TimeZoneRecord::FromTzifFile("/etc/localtime", machine)) {
    EXPECT_TRUE(same(TimeZoneRecord::FromEnvironment(nullptr), machine));
    EXPECT_TRUE(same(TimeZoneRecord::FromEnvironment(":"), machine));
  }
}

}  // namespace
