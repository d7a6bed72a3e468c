#include "session/GoToMoment.h"
#include "session/MomentText.h"

#include "session/MainCommandTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace kestrune;

namespace {

std::optional<MomentPlace> Find(const std::vector<MomentRow>& rows, int64_t moment) {
  return FindMoment(
      rows.size(), [&rows](size_t row) { return rows[row]; }, moment);
}

TEST(GoToMomentTest, FindsTheFirstRowHoldingTheMomentAndTheOffsetIntoIt) {
  // Not sorted: a later row first; row 2 overlaps row 1; row 3 is empty; row 4 ends mid-second.
  const std::vector<MomentRow> rows = {
      {5000, 60'000}, {1000, 60'000}, {1030, 60'000}, {2000, 0}, {3000, 59'500}, {INT64_MIN, 60'000},
  };
  struct Case {
    int64_t moment;
    std::optional<size_t> row;
    uint32_t offsetMs;
  };
  const Case cases[] = {
      {1000, 1, 0},              // a row's first second
      {1045, 1, 45'000},         // inside; row 2 holds it too, the earlier row wins
      {1059, 1, 59'000},         // the last whole second
      {1060, 2, 30'000},         // the end is not held: the overlapping row takes it
      {999, std::nullopt, 0},    // before every row
      {1500, std::nullopt, 0},   // a gap between recordings
      {2000, std::nullopt, 0},   // an empty row holds nothing
      {3059, 4, 59'000},         // 59.5 s hold their 59th second...
      {3060, std::nullopt, 0},   // ...but not their 60th
      {5030, 0, 30'000},         // the list's first row, later in time
      {INT64_MIN + 1, 5, 1000},  // the earliest time there is
      {INT64_MAX, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::optional<MomentPlace> place = Find(rows, c.moment);
    ASSERT_EQ(place.has_value(), c.row.has_value()) << c.moment;
    if (!place) continue;
    EXPECT_EQ(place->row, *c.row) << c.moment;
    EXPECT_EQ(place->offsetMs, c.offsetMs) << c.moment;
  }
  EXPECT_FALSE(Find({}, 1000).has_value());
}

TEST(GoToMomentTest, MillisecondsKeepTheirPlaceInTheRow) {
  const std::vector<MomentRow> rows = {{-10, 59'500}, {1000, 60'000}};
  const auto find = [&rows](int64_t ms) {
    return FindMomentMs(
        rows.size(), [&rows](size_t row) { return rows[row]; }, ms);
  };
  EXPECT_EQ(find(1'045'250)->offsetMs, 45'250u);
  EXPECT_EQ(find(1'059'999)->offsetMs, 59'999u);
  EXPECT_FALSE(find(1'060'000));
  EXPECT_FALSE(find(999'999));
  // Before 1970: the milliseconds count forward from the second before.
  EXPECT_EQ(find(-9'750)->offsetMs, 250u);
  EXPECT_EQ(find(49'499)->offsetMs, 59'499u);
  EXPECT_FALSE(find(49'500));
}

TEST(GoToMomentTest, TheCommandWaitsForRows) {
  CommandContext context;
  EXPECT_FALSE(MainCommandTable::IsEnabled(MainCommandTable::kGoToMoment, context));
  context.segmentListHasRows = true;
  EXPECT_TRUE(MainCommandTable::IsEnabled(MainCommandTable::kGoToMoment, context));
  // A moment's link needs a caret, and a document with a server's archive to name.
  context.panelShowsEntry = true;
  EXPECT_FALSE(MainCommandTable::IsEnabled(MainCommandTable::kCopyMomentLink, context));
  EXPECT_FALSE(MainCommandTable::IsEnabled(MainCommandTable::kSaveMomentAs, context));
  EXPECT_EQ(MainCommandTable::Find(MainCommandTable::kCopyMomentLink)->keys, "Ctrl+Shift+C");
}

}  // namespace

namespace {

// The forms the player prints are read back; nothing else is guessed at.
TEST(MomentTextTest, ReadsThePlayersOwnFormsAndRefusesTheRest) {
  const SystemTimeRecord moment{2026, 12, 0, 7, 19, 34, 30, 0};
  for (const char* text :
       {"2026-12-07  19:34:30", "2026-12-07 19:34:30", "2026-12-07T19:34:30", " 2026-12-07\t19:34:30 ",
        "12/07/2026 19:34:30 s", "Mon 12/07/2026  19:34:30 d", "12/7/2026 19:34:30"}) {
    EXPECT_EQ(ParseMomentText(text), moment) << text;
  }
  EXPECT_EQ(ParseMomentText("2026-12-07 19:34"), (SystemTimeRecord{2026, 12, 0, 7, 19, 34, 0, 0}));
  EXPECT_EQ(ParseMomentText("2028-02-29 00:00:00"), (SystemTimeRecord{2028, 2, 0, 29, 0, 0, 0, 0}));
  for (const char* text :
       {"", "2026-12-07", "19:34:30", "2026-12-0719:34:30", "07.12.2026 19:34:30", "2026-13-07 19:34:30",
        "2026-02-29 10:00:00", "2026-12-07 24:00:00", "2026-12-07 19:60", "26-12-07 19:34:30", "2026-12-07 19:34:30 x",
        "Foo 2026-12-07 19:34:30", "2026-12-07 19:34:30.5"}) {
    EXPECT_FALSE(ParseMomentText(text)) << text;
  }
}

}  // namespace
