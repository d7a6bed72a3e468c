// The index filter, the date range presets and the Open Archive dialog's model. The tests that
// depend on daylight saving run in processes of their own per zone (TimeZones.cmake), where
// KESTRUNE_TEST_ZONE names the zone; elsewhere they are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/MemorySettings.h"
#include "foundation/RelativeTime.h"
#include "session/DateRange.h"
#include "session/IndexFilter.h"
#include "session/OpenArchiveDlgModel.h"
#include "tests/support/DayTime.h"

using namespace kestrune;

namespace {

// Turns a local wall-clock date and time into the seconds used by the filter cases and the range
// expectations.
int64_t Local(int year, int month, int day, int hour, int minute, int second) {
  return LocalDateTime(LocalDate{year, month, day}, hour, minute, second);
}

// A time that SetTimeT refuses still returns, but the EXPECT_TRUE marks the test as failed.
RelativeTime LocalRelative(int64_t seconds) {
  RelativeTime time;
  EXPECT_TRUE(time.SetTimeT(seconds));
  return time;
}

using testsupport::Hms;

// The day of the spring change in the zone under test: clocks go from 02:00 to 03:00.
struct ZoneDays {
  const char* zone;
  LocalDate springForward;
  // The day the clocks go back one hour, so fallBackRepeatedHour is lived twice.
  LocalDate fallBack;
  int fallBackRepeatedHour;  // the hour that comes twice
};

// In the southern zone the autumn change comes earlier in the year than the spring change.
const ZoneDays kZones[] = {
    {"Europe/Berlin", {2026, 3, 29}, {2026, 10, 25}, 2},
    {"America/New_York", {2026, 3, 8}, {2026, 11, 1}, 1},
    {"Australia/Sydney", {2026, 10, 4}, {2026, 4, 5}, 2},
};

class ZoneTest : public ::testing::Test {
 protected:
  // Skips the test unless the environment names one of the kZones, so the tests can use days_
  // without a null check.
  void SetUp() override {
    const char* zone = std::getenv("KESTRUNE_TEST_ZONE");
    if (zone == nullptr) GTEST_SKIP() << "runs only in the per-zone processes";
    for (const ZoneDays& days : kZones) {
      if (std::string(zone) == days.zone) days_ = &days;
    }
    if (days_ == nullptr) GTEST_SKIP() << "no daylight-saving days known for " << zone;
  }
  const ZoneDays* days_ = nullptr;
};

// The mask has one bit per weekday; from and to are seconds of the day; kept is the expected
// result of Accept.
struct FilterCase {
  const char* what;
  uint32_t mask;
  uint32_t from;
  uint32_t to;
  int64_t start;  // local calendar seconds
  uint32_t durationMs;
  bool kept;
};

// A fresh filter for each case, so that no setting carries over from one case to the next.
void RunFilterCases(const std::vector<FilterCase>& cases) {
  for (const FilterCase& c : cases) {
    IndexFilter filter;
    filter.SetFilter(c.mask, c.from, c.to);
    EXPECT_EQ(filter.Accept(LocalRelative(c.start), c.durationMs), c.kept) << c.what;
  }
}

// 2026-06-05 is a Friday.
TEST(IndexFilterTest, WeekdaysWindowsAndSecondRounding) {
  const uint32_t all = IndexFilter::kAllDays;
  // Sunday is bit 1 and Saturday bit 64 (see the weekday box test), so 62 = 2+4+8+16+32 picks
  // Monday to Friday and 65 = 1+64 picks the weekend. As these cases show, a segment is kept when
  // its start or its end lies on a chosen day and inside the window; one that only spans the
  // window is dropped.
  RunFilterCases({
      {"weekdays keep Friday 23:50 + 20 min (start day chosen)", 62, 0, 86400, Local(2026, 6, 5, 23, 50, 0),
       20 * 60'000, true},
      {"weekdays keep Sunday 23:50 + 20 min (its end, Monday, is chosen)", 62, 0, 86400, Local(2026, 6, 7, 23, 50, 0),
       20 * 60'000, true},
      {"weekdays drop Saturday 23:50 + 20 min", 62, 0, 86400, Local(2026, 6, 6, 23, 50, 0), 20 * 60'000, false},
      {"weekend keeps Saturday noon", 65, 0, 86400, Local(2026, 6, 6, 12, 0, 0), 60'000, true},
      {"no days keep nothing", 0, 0, 86400, Local(2026, 6, 6, 12, 0, 0), 60'000, false},
      {"09:30 + 20 min misses 10:00-11:00", all, Hms(10, 0, 0), Hms(11, 0, 0), Local(2026, 6, 5, 9, 30, 0),
       20 * 60'000, false},
      {"09:30 + 40 min ends inside (last second 10:09:59)", all, Hms(10, 0, 0), Hms(11, 0, 0),
       Local(2026, 6, 5, 9, 30, 0), 40 * 60'000, true},
      {"09:30 + 2 h spans the window and is dropped", all, Hms(10, 0, 0), Hms(11, 0, 0), Local(2026, 6, 5, 9, 30, 0),
       120 * 60'000, false},
      {"a window given as 22:00-02:00 is 02:00-22:00", all, Hms(22, 0, 0), Hms(2, 0, 0), Local(2026, 6, 5, 12, 0, 0),
       60'000, true},
      {"... so 23:00 is outside it", all, Hms(22, 0, 0), Hms(2, 0, 0), Local(2026, 6, 5, 23, 0, 0), 60'000, false},
      {"1000 ms is tested at start + 1 s", all, Hms(10, 0, 0), Hms(11, 0, 0), Local(2026, 6, 5, 9, 59, 59), 1000,
       true},
      {"1500 ms is tested at its start twice", all, Hms(10, 0, 0), Hms(11, 0, 0), Local(2026, 6, 5, 9, 59, 59), 1500,
       false},
      {"2000 ms is tested at start + 1 s", all, Hms(10, 0, 0), Hms(11, 0, 0), Local(2026, 6, 5, 9, 59, 59), 2000,
       true},
      {"both ends inclusive", all, Hms(10, 0, 0), Hms(11, 0, 0), Local(2026, 6, 5, 11, 0, 0), 500, true},
  });
}

// SetFilter stores a reversed window in order, which is why 7200, 3600 reads back as 3600, 7200;
// ResetFilter restores all days and the full day.
TEST(IndexFilterTest, ResetAndSwap) {
  IndexFilter filter;
  filter.SetFilter(5, 7200, 3600);
  uint32_t mask = 0, from = 0, to = 0;
  filter.GetFilter(mask, from, to);
  EXPECT_EQ(mask, 5u);
  EXPECT_EQ(from, 3600u);
  EXPECT_EQ(to, 7200u);
  filter.ResetFilter();
  filter.GetFilter(mask, from, to);
  EXPECT_EQ(mask, 127u);
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 86400u);
}

// Segments over the nights of the zone's changes: the end moves with the wall clock.
TEST_F(ZoneTest, FilterOverTheNightsOfDaylightSavingChanges) {
  const LocalDate spring = days_->springForward;
  // Starts half an hour before the skipped hour, so a one-hour segment ends on the far side of it.
  const int64_t springStart = Local(spring.year, spring.month, spring.day, 1, 30, 0);
  const LocalDate autumn = days_->fallBack;
  const int h = days_->fallBackRepeatedHour;
  // Starts half an hour before the repeated hour, so two real hours pass through both of its
  // passes.
  const int64_t autumnStart = Local(autumn.year, autumn.month, autumn.day, h - 1, 30, 0);
  RunFilterCases({
      // 01:30 + 1 h on the spring night ends at 03:29:59 on the clock, not 02:29:59.
      {"spring: the end falls in 03:00-04:00", 127, Hms(3, 0, 0), Hms(4, 0, 0), springStart, 3'600'000, true},
      {"spring: nothing of it in 02:00-02:59", 127, Hms(2, 0, 0), Hms(2, 59, 59), springStart, 3'600'000, false},
      // Two hours from half past the hour before the repeated one end at half past the repeated
      // hour (its second pass).
      {"autumn: the end falls in the repeated hour", 127, Hms(h, 0, 0), Hms(h, 59, 59), autumnStart, 7'200'000, true},
      {"autumn: not an hour later", 127, Hms(h + 1, 0, 0), Hms(h + 1, 59, 59), autumnStart, 7'200'000, false},
  });
}

TEST_F(ZoneTest, RangesCountLocalDaysOverChanges) {
  const LocalDate spring = days_->springForward;
  int64_t start = 0;
  int64_t end = 0;
  // "Today" at noon of the spring day: 11 hours since midnight.
  ASSERT_TRUE(ComputeRange(1, Local(spring.year, spring.month, spring.day, 12, 0, 0), start, end));
  EXPECT_EQ(start, Local(spring.year, spring.month, spring.day, 0, 0, 0));
  EXPECT_EQ(end - start, 11 * 3600);
  // The last second of the day is 23:59:59 on the clock.
  const int64_t dayEnd = LocalDayEnd(Local(spring.year, spring.month, spring.day, 12, 0, 0));
  EXPECT_EQ(LocalTimeOfDay(dayEnd), Hms(23, 59, 59));
  EXPECT_EQ(dayEnd - start, 23 * 3600 - 1);
}

TEST(DateRangeTest, PresetsFromNow) {
  // Each preset starts at local midnight a whole number of days back (0, 1, 3, 7, 31 and 365) and
  // ends exactly at now.
  const int64_t now = Local(2026, 6, 10, 0, 30, 0);
  const int64_t midnight = Local(2026, 6, 10, 0, 0, 0);
  struct {
    int code;
    int64_t start;
  } const cases[] = {{1, midnight},
                     {2, midnight - 86400},
                     {3, midnight - 3 * 86400},
                     {4, midnight - 7 * 86400},
                     {5, midnight - 31 * 86400},
                     {6, midnight - 365 * 86400}};
  for (const auto& c : cases) {
    int64_t start = 0;
    int64_t end = 0;
    ASSERT_TRUE(ComputeRange(c.code, now, start, end)) << c.code;
    EXPECT_EQ(start, c.start) << c.code;
    EXPECT_EQ(end, now) << c.code;
  }
  int64_t start = 0;
  int64_t end = 0;
  ASSERT_TRUE(ComputeRange(2, now, start, end));
  EXPECT_EQ(end - start, 24 * 3600 + 1800) << "since yesterday at 00:30 is 24.5 hours";
  // Only codes 1 to 6 compute a range; code 0 has a label text but no preset range.
  for (int code : {0, 7, -1}) EXPECT_FALSE(ComputeRange(code, now, start, end)) << code;
  EXPECT_STREQ(DateRangeText(0), "Selected dates...");
  EXPECT_STREQ(DateRangeText(6), "Past year");
  // Codes past the last preset have no text and return nullptr.
  EXPECT_EQ(DateRangeText(7), nullptr);
}

class OpenArchiveModelTest : public ::testing::Test {
 protected:
  // Builds the model over the in-memory settings with a clock that returns now_; the default
  // archive names are given out of order.
  OpenArchiveDlgModel Make(std::vector<std::string> archives = {"Studio B", "archive c", "Studio A"},
                           uint32_t mask = 127) {
    return OpenArchiveDlgModel(settings_, std::move(archives), mask, [this] { return now_; });
  }
  // The value -999 marks a key that was never written.
  int Stored(const char* key) { return settings_.GetInt("Options", key, -999); }

  MemorySettings settings_;
  int64_t now_ = Local(2026, 6, 10, 15, 20, 0);
};

TEST_F(OpenArchiveModelTest, FirstOpeningAndTheRememberedArchive) {
  OpenArchiveDlgModel first = Make();
  // The list is not in byte order, because lowercase "archive c" comes before "Studio A", so case
  // is ignored in sorting.
  EXPECT_EQ(first.GetArchives(), (std::vector<std::string>{"archive c", "Studio A", "Studio B"}));
  EXPECT_EQ(first.GetArchive(), "archive c") << "no remembered archive: the first";
  // The default code 1 keeps the date pickers disabled; first is today's midnight, last is now,
  // and the time window spans the whole day up to 86399.
  EXPECT_EQ(first.GetRangeCode(), 1);
  EXPECT_FALSE(first.AreDatesEnabled());
  EXPECT_EQ(first.GetFirst(), Local(2026, 6, 10, 0, 0, 0));
  EXPECT_EQ(first.GetLast(), now_);
  EXPECT_EQ(first.GetFromTime(), 0u);
  EXPECT_EQ(first.GetToTime(), 86399u);

  ASSERT_TRUE(settings_.WriteString("Options", "LastArchive", "Studio B"));
  EXPECT_EQ(Make().GetArchive(), "Studio B");
  // A remembered name that is not in the list falls back to the first archive, and an empty list
  // gives an empty name.
  ASSERT_TRUE(settings_.WriteString("Options", "LastArchive", "gone"));
  EXPECT_EQ(Make().GetArchive(), "archive c");
  EXPECT_EQ(Make({}).GetArchive(), "");
}

TEST_F(OpenArchiveModelTest, StoredRangeCodesAndDates) {
  struct {
    int stored;
    int code;
  } const codes[] = {{9, 6}, {-3, 1}, {4, 4}};
  for (const auto& c : codes) {
    ASSERT_TRUE(settings_.WriteInt("Options", "DateRange", c.stored));
    EXPECT_EQ(Make().GetRangeCode(), c.code) << c.stored;
  }
  // Code 0 enables the pickers and reads the stored from and to dates; last becomes the final
  // second of its day.
  ASSERT_TRUE(settings_.WriteInt("Options", "DateRange", 0));
  for (auto [key, value] : {std::pair{"FromDate_Year", 2026}, {"FromDate_Month", 2}, {"FromDate_Day", 3},
                            {"ToDate_Year", 2026}, {"ToDate_Month", 2}, {"ToDate_Day", 5}}) {
    ASSERT_TRUE(settings_.WriteInt("Options", key, value));
  }
  OpenArchiveDlgModel chosen = Make();
  EXPECT_TRUE(chosen.AreDatesEnabled());
  EXPECT_EQ(chosen.GetFirst(), Local(2026, 2, 3, 0, 0, 0));
  EXPECT_EQ(chosen.GetLast(), Local(2026, 2, 5, 23, 59, 59));
  // A stored date that is no real date opens on today.
  for (auto [key, value] : {std::pair{"FromDate_Day", 30}, {"ToDate_Month", 13}}) {
    ASSERT_TRUE(settings_.WriteInt("Options", key, value));
  }
  OpenArchiveDlgModel invalid = Make();
  EXPECT_EQ(invalid.GetFirst(), Local(2026, 6, 10, 0, 0, 0));
  EXPECT_EQ(invalid.GetLast(), Local(2026, 6, 10, 23, 59, 59));
  ASSERT_TRUE(settings_.WriteInt("Options", "FromDate_Day", 3));
  ASSERT_TRUE(settings_.WriteInt("Options", "FromDate_Year", 1850));
  EXPECT_EQ(Make().GetFirst(), Local(2026, 6, 10, 0, 0, 0)) << "years before 1900 are refused";
}

TEST_F(OpenArchiveModelTest, ChoosingRangesRemembersThemAtOnce) {
  OpenArchiveDlgModel model = Make();
  // SetFirstDate is refused while the range code is anything but 0.
  EXPECT_FALSE(model.SetFirstDate({2026, 5, 1})) << "the pickers are disabled for code 1";
  ASSERT_TRUE(model.ChooseRange(0));
  // ChooseRange writes DateRange to the settings at once, before any Accept.
  EXPECT_EQ(Stored("DateRange"), 0);
  // The dates kept their values, normalised.
  EXPECT_EQ(model.GetFirst(), Local(2026, 6, 10, 0, 0, 0));
  EXPECT_EQ(model.GetLast(), Local(2026, 6, 10, 23, 59, 59));
  ASSERT_TRUE(model.SetFirstDate({2026, 5, 1}));
  ASSERT_TRUE(model.SetLastDate({2026, 5, 3}));
  EXPECT_FALSE(model.SetLastDate({2026, 2, 29})) << "no such day in 2026";
  // Code 3 starts three days before the midnight of now_, and the computed start and end days are
  // stored as the remembered dates.
  ASSERT_TRUE(model.ChooseRange(3));
  EXPECT_EQ(model.GetFirst(), Local(2026, 6, 7, 0, 0, 0));
  EXPECT_EQ(model.GetLast(), now_);
  EXPECT_EQ(Stored("DateRange"), 3);
  EXPECT_EQ(Stored("FromDate_Day"), 7);
  EXPECT_EQ(Stored("ToDate_Day"), 10);
  // A code with no preset is refused and leaves the current code in place.
  EXPECT_FALSE(model.ChooseRange(7));
  EXPECT_EQ(model.GetRangeCode(), 3);
}

TEST_F(OpenArchiveModelTest, WeekdayBoxesAndTheirCycle) {
  OpenArchiveDlgModel model = Make({"A"}, 127);
  // The cycle starting from all days: weekdays 62, weekend 65, none 0, then all 127 again.
  const uint32_t cycle[] = {62, 65, 0, 127};
  for (uint32_t expected : cycle) {
    model.CycleDays();
    EXPECT_EQ(model.GetDayMask(), expected);
  }
  OpenArchiveDlgModel odd = Make({"A"}, 5);
  odd.CycleDays();
  EXPECT_EQ(odd.GetDayMask(), 127u) << "a mask outside the cycle becomes all days";
  // 0x1FF sets bits above the seven days; after Sunday is unchecked the mask reads 126, so the
  // extra bits are dropped.
  OpenArchiveDlgModel wide = Make({"A"}, 0x1FF);
  EXPECT_TRUE(wide.IsDayChecked(1));
  wide.SetDayChecked(1, false);  // Sunday off: the seven boxes read back
  EXPECT_EQ(wide.GetDayMask(), 126u);
  wide.SetDayChecked(7, false);
  EXPECT_EQ(wide.GetDayMask(), 62u);
}

TEST_F(OpenArchiveModelTest, AcceptNormalisesAndRemembers) {
  OpenArchiveDlgModel model = Make();
  ASSERT_TRUE(model.SelectArchive("Studio A"));
  EXPECT_FALSE(model.SelectArchive("Studio Z"));
  ASSERT_TRUE(model.ChooseRange(2));
  ASSERT_TRUE(model.SetFromTime(Hms(22, 0, 0)));
  ASSERT_TRUE(model.SetToTime(Hms(2, 0, 0)));
  // 86400 is refused as a time of day.
  EXPECT_FALSE(model.SetToTime(86400));
  model.SetDayChecked(1, false);
  // Accept ends the range at the last second of today rather than at now, and it also writes
  // LastArchive and the From dates to the settings.
  const OpenArchiveChoice choice = model.Accept();
  EXPECT_EQ(choice.archive, "Studio A");
  EXPECT_EQ(choice.rangeCode, 2);
  EXPECT_EQ(choice.rangeStart, Local(2026, 6, 9, 0, 0, 0));
  EXPECT_EQ(choice.rangeEnd, Local(2026, 6, 10, 23, 59, 59));
  EXPECT_EQ(choice.dayMask, 126u);
  EXPECT_EQ(choice.fromSeconds, Hms(22, 0, 0)) << "the session orders the window, not the dialog";
  EXPECT_EQ(choice.toSeconds, Hms(2, 0, 0));
  EXPECT_EQ(settings_.GetString("Options", "LastArchive", ""), "Studio A");
  EXPECT_EQ(Stored("FromDate_Year"), 2026);
  EXPECT_EQ(Stored("FromDate_Month"), 6);
  EXPECT_EQ(Stored("FromDate_Day"), 9);
}

}  // namespace
