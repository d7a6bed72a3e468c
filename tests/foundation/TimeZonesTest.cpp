// Behaviour in the process's own zone. The zone record is read once per process, so these
// tests run in processes of their own with TZ set (see TimeZones.cmake); KESTRUNE_TEST_ZONE
// names the zone, and without it they are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/AbsoluteTime.h"
#include "foundation/RelativeTime.h"
#include "foundation/TimeZoneRecord.h"

using namespace kestrune;

namespace {

constexpr int64_t kTicksAt1970 = 116'444'736'000'000'000;
constexpr const char* kFieldsFormat = "%Y.%m.%d-%H:%M:%S-%z";

class LocalZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("KESTRUNE_TEST_ZONE");
    if (zone == nullptr || *zone == '\0') {
      GTEST_SKIP() << "runs only in the per-zone processes";
    }
    zone_ = zone;
  }

  std::string zone_;
};

// Calendar seconds of standard-time ticks: the ticks read as UTC, plus the standard offset.
int64_t UnixSecondsOf(int64_t standardTicks) {
  const TimeZoneRecord& zone = TimeZoneRecord::Local();
  return (standardTicks - kTicksAt1970) / kTicksPerSecond +
         static_cast<int64_t>(zone.bias + zone.standardBias) * 60;
}

struct ZoneFacts {
  const char* zone;
  int bias;
  int daylightBias;
  bool daylightSaving;
};

const ZoneFacts kZoneFacts[] = {
    {"America/New_York", 300, -60, true}, {"Europe/Berlin", -60, -60, true},
    {"Australia/Sydney", -600, -60, true}, {"Asia/Kolkata", -330, 0, false},
    {"UTC", 0, 0, false},                  {"Europe/Dublin", 0, -60, true},
};

TEST_F(LocalZoneTest, RecordOfTheNamedZone) {
  const TimeZoneRecord& record = TimeZoneRecord::Local();
  EXPECT_EQ(&record, &TimeZoneRecord::Local()) << "one record per process";
  for (const ZoneFacts& facts : kZoneFacts) {
    if (zone_ == facts.zone) {
      EXPECT_EQ(record.bias, facts.bias);
      EXPECT_EQ(record.daylightBias, facts.daylightBias);
      EXPECT_EQ(record.HasDaylightRule(), facts.daylightSaving);
      EXPECT_EQ(record.HasStandardRule(), facts.daylightSaving);
      return;
    }
  }
  GTEST_SKIP() << "no fixed facts for " << zone_;
}

struct ChangeNight {
  const char* zone;
  const char* from;
  int64_t seconds;
  const char* to;
};

const ChangeNight kChangeNights[] = {
    {"America/New_York", "2026.03.08-01:30:00-S", 3600, "2026.03.08-03:30:00-D"},
    {"America/New_York", "2026.03.08-03:30:00-D", -3600, "2026.03.08-01:30:00-S"},
    {"America/New_York", "2026.03.08-02:30:00-S", 0, "2026.03.08-03:30:00-D"},  // in the gap
    {"America/New_York", "2026.11.01-00:30:00-D", 3600, "2026.11.01-01:30:00-D"},
    {"America/New_York", "2026.11.01-01:30:00-D", 3600, "2026.11.01-01:30:00-S"},
    {"America/New_York", "2026.11.01-01:30:00-S", 3600, "2026.11.01-02:30:00-S"},
    {"Europe/Berlin", "2026.03.29-01:30:00-S", 3600, "2026.03.29-03:30:00-D"},
    {"Europe/Berlin", "2026.10.25-02:30:00-D", 3600, "2026.10.25-02:30:00-S"},
    {"Europe/Berlin", "2026.10.25-01:59:59-D", 3601, "2026.10.25-02:00:00-S"},
    {"Australia/Sydney", "2026.10.04-01:30:00-S", 3600, "2026.10.04-03:30:00-D"},
    {"Australia/Sydney", "2026.04.05-02:30:00-D", 3600, "2026.04.05-02:30:00-S"},
    {"Australia/Sydney", "2026.01.15-12:00:00-S", 0, "2026.01.15-13:00:00-D"},
    {"Australia/Sydney", "2026.07.15-12:00:00-D", 0, "2026.07.15-11:00:00-S"},
    {"Australia/Sydney", "2026.12.31-23:30:00-D", 3600, "2027.01.01-00:30:00-D"},
    {"Asia/Kolkata", "2026.03.08-01:30:00-S", 3600, "2026.03.08-02:30:00-S"},
    {"Asia/Kolkata", "2026.07.15-12:00:00-D", 0, "2026.07.15-12:00:00-S"},
    {"UTC", "2026.03.29-01:30:00-S", 3600, "2026.03.29-02:30:00-S"},
    {"UTC", "2026.12.31-23:59:59-S", 1, "2027.01.01-00:00:00-S"},
    // Winter time (GMT) is standard time, Irish summer time daylight time.
    {"Europe/Dublin", "2026.03.29-00:30:00-S", 3600, "2026.03.29-02:30:00-D"},
    {"Europe/Dublin", "2026.10.25-01:30:00-D", 3600, "2026.10.25-01:30:00-S"},
    {"Europe/Dublin", "2026.01.15-12:00:00-D", 0, "2026.01.15-11:00:00-S"},
    {"Europe/Dublin", "2026.07.15-12:00:00-S", 0, "2026.07.15-13:00:00-D"},
    {"EET-2EEST,M3.4.4/50,M10.4.4/50", "2026.03.28-01:30:00-S", 3600, "2026.03.28-03:30:00-D"},
    {"EET-2EEST,M3.4.4/50,M10.4.4/50", "2026.10.24-01:30:00-D", 3600, "2026.10.24-01:30:00-S"},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2026.03.28-22:30:00-S", 3600,
     "2026.03.29-00:30:00-D"},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2026.10.24-23:30:00-D", 3600,
     "2026.10.24-23:30:00-S"},
};

TEST_F(LocalZoneTest, AddSecondsOnTheChangeNights) {
  int rows = 0;
  for (const ChangeNight& c : kChangeNights) {
    if (zone_ != c.zone) {
      continue;
    }
    ++rows;
    SCOPED_TRACE(std::string(c.from) + " + " + std::to_string(c.seconds));
    AbsoluteTime time;
    ASSERT_TRUE(time.Parse(kFieldsFormat, c.from, 0));
    const int64_t before = time.GetTicks();
    ASSERT_TRUE(time.AddSeconds(c.seconds));
    EXPECT_EQ(FormatTime(time, "%x"), c.to);
    EXPECT_EQ(time.GetTicks() - before, c.seconds * kTicksPerSecond) << "ticks are durations";

    // Calendar seconds see the same instants.
    AbsoluteTime start;
    ASSERT_TRUE(start.Parse(kFieldsFormat, c.from, 0));
    EXPECT_EQ(time.GetTimeT() - start.GetTimeT(), c.seconds);
  }
  if (rows == 0) {
    GTEST_SKIP() << "no change nights listed for " << zone_;
  }
}

// Whether the C library gives the local zone a "daylight" offset behind its standard one in
// `year` (its offsets on the 15th of each month, told apart by tm_isdst).
bool LibraryDaylightIsBehind(int year) {
  long standardOffset = 0;
  long daylightOffset = 0;
  bool haveStandard = false;
  bool haveDaylight = false;
  for (int month = 0; month < 12; ++month) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = 15;
    fields.tm_hour = 12;
    fields.tm_isdst = -1;
    const time_t when = std::mktime(&fields);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) continue;
    (local.tm_isdst > 0 ? daylightOffset : standardOffset) = local.tm_gmtoff;
    (local.tm_isdst > 0 ? haveDaylight : haveStandard) = true;
  }
  return haveStandard && haveDaylight && daylightOffset < standardOffset;
}

// Every half hour of the current and the next year: ticks -> fields -> ticks is exact, and
// the fields and flag are those the C library gives for the same instant.
TEST_F(LocalZoneTest, FieldsAgreeWithTheCLibraryAllYear) {
  std::tm nowFields{};
  const time_t now = std::time(nullptr);
  ASSERT_NE(localtime_r(&now, &nowFields), nullptr);
  const int firstYear = nowFields.tm_year + 1900;

  AbsoluteTime from;
  ASSERT_TRUE(from.SetYear(firstYear) && from.SetMonth(1) && from.SetDay(1));
  AbsoluteTime to;
  ASSERT_TRUE(to.SetYear(firstYear + 2) && to.SetMonth(1) && to.SetDay(1));
  const int64_t step = 1800 * kTicksPerSecond;
  // Where the C library's zone writes daylight saving backwards (its "daylight" offset lies
  // behind the standard one, as Europe/Dublin's winter time), our values carry the daylight
  // flag in the other half of the year.
  const bool libraryFlagBackwards = LibraryDaylightIsBehind(firstYear);

  int failures = 0;
  int daylightValues = 0;
  for (int64_t ticks = from.GetTicks(); ticks < to.GetTicks() && failures < 5; ticks += step) {
    AbsoluteTime time;
    ASSERT_TRUE(time.SetTicks(ticks));
    const int64_t seconds = UnixSecondsOf(ticks);
    const auto unixTime = static_cast<time_t>(seconds);
    std::tm expected{};
    ASSERT_NE(localtime_r(&unixTime, &expected), nullptr);
    AbsoluteTime library;
    ASSERT_TRUE(library.SetYear(expected.tm_year + 1900) &&
                library.SetMonth(expected.tm_mon + 1) && library.SetDay(expected.tm_mday) &&
                library.SetHour(expected.tm_hour) && library.SetMinute(expected.tm_min) &&
                library.SetSecond(expected.tm_sec));
    library.SetDst((expected.tm_isdst > 0) != libraryFlagBackwards);
    daylightValues += time.GetDst() ? 1 : 0;

    RelativeTime relative;
    const bool relativeOk = relative.SetTicks(ticks) && relative.GetTicks() == ticks &&
                            FormatTime(relative, "%x") == FormatTime(time, "%x");
    AbsoluteTime fromSeconds;
    const bool secondsOk = fromSeconds.SetTimeT(seconds) && fromSeconds == time;

    if (time != library || time.GetTicks() != ticks || time.GetTimeT() != seconds ||
        time.GetDayOfWeek() != expected.tm_wday + 1 || !relativeOk || !secondsOk) {
      ++failures;
      ADD_FAILURE() << "ticks " << ticks << ": value " << FormatTime(time, "%X") << ", library "
                    << FormatTime(library, "%X") << ", ticks back " << time.GetTicks()
                    << ", time_t " << time.GetTimeT() << " (expected " << seconds
                    << "), weekday " << time.GetDayOfWeek() << ", relative "
                    << (relativeOk ? "ok" : "wrong") << ", SetTimeT "
                    << (secondsOk ? "ok" : "wrong");
    }
  }
  const bool hasDaylightSaving = TimeZoneRecord::Local().HasDaylightRule();
  EXPECT_EQ(daylightValues > 0, hasDaylightSaving);
}

}  // namespace
