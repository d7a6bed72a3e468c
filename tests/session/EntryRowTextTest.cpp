// The row texts the segment list and the cue list share.
#include "session/EntryRowText.h"

#include <gtest/gtest.h>

#include "foundation/RelativeTime.h"
#include "segments/CLoggerSegment.h"
#include "segments/CLoggerSegmentEntry.h"

using namespace kestrune;

namespace {

// Sets each field in turn; the && chain stops at the first setter that refuses, so EXPECT_TRUE
// fails there, and the half-set time is still returned.
RelativeTime At(int year, int month, int day, int hour, int minute, int second) {
  RelativeTime time;
  EXPECT_TRUE(time.SetYear(year) && time.SetMonth(month) && time.SetDay(day) && time.SetHour(hour) &&
              time.SetMinute(minute) && time.SetSecond(second));
  return time;
}

TEST(EntryRowText, Columns) {
  const int year = RelativeTime::GetBaseYear();
  struct Case {
    const char* name;
    RelativeTime start;
    bool skim;
    uint32_t offset;
    uint32_t length;
    // One expected text per column before kColumnNotes; the notes column is checked on its own
    // below.
    const char* texts[kColumnNotes];
  };
  char date1[16];
  std::snprintf(date1, sizeof date1, "03/14/%d", year);
  const RelativeTime march = At(year, 3, 14, 15, 9, 26);
  // Traced: 3,600,000 ms is one hour, so 01:00:00; 1,500 ms shows as 00:00:02; 15:09:26 plus 1,499
  // ms shows as 15:09:27.
  const Case cases[] = {
      {"whole", march, false, 0, 3'600'000, {"No", "", date1, "15:09:26 s", "01:00:00"}},
      {"skim, rounded length", march, true, 0, 1'500, {"Yes", "", date1, "15:09:26 s", "00:00:02"}},
      {"offset rounds to the next second", march, false, 1'499, 10'000, {"No", "", date1, "15:09:27 s", "00:00:10"}},
  };
  for (const Case& c : cases) {
    // The segment runs 7,200,000 ms (two hours), so every sub-entry in the table lies inside it.
    CLoggerSegment segment(c.start, 7'200'000, c.skim);
    const CLoggerSegmentEntry whole(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr);
    CLoggerSegmentEntry entry = whole.MakeSubEntry(c.offset, c.length);
    entry.SetNotes("a note");
    const EntryRowText row = MakeEntryRowText(entry);
    EXPECT_EQ(row.skim, c.skim) << c.name;
    for (int column = 0; column < kColumnNotes; ++column) {
      // The weekday depends on the base year, so only its three-letter length is checked.
      if (column == kColumnDay) {
        EXPECT_EQ(row.column[column].size(), 3u) << c.name;
        continue;
      }
      EXPECT_EQ(row.column[column], c.texts[column]) << c.name << " column " << column;
    }
    EXPECT_EQ(row.column[kColumnNotes], "a note") << c.name;
  }
}

TEST(EntryRowText, AnOffsetCanMoveTheRowIntoTheNextDay) {
  const int year = RelativeTime::GetBaseYear();
  // Starts one second before midnight; 600 ms in, the row's date and time must move to 06/06 and
  // 00:00:00.
  CLoggerSegment segment(At(year, 6, 5, 23, 59, 59), 60'000, false);
  const CLoggerSegmentEntry whole(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr);
  const EntryRowText row = MakeEntryRowText(whole.MakeSubEntry(600, 1'000));
  char date[16];
  std::snprintf(date, sizeof date, "06/06/%d", year);
  EXPECT_EQ(row.column[kColumnDate], date);
  // Only the first eight characters are compared, because the time text can carry a suffix, as "
  // s" does in the table above.
  EXPECT_EQ(row.column[kColumnTime].substr(0, 8), "00:00:00");
}

TEST(EntryRowText, AStartWithoutLocalTimeLeavesTheTimeColumnsEmpty) {
  CLoggerSegment segment(RelativeTime(), 60'000, true);  // month 0, day 0: no date
  const CLoggerSegmentEntry whole(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr);
  const EntryRowText row = MakeEntryRowText(whole);
  EXPECT_EQ(row.column[kColumnDay], "");
  EXPECT_EQ(row.column[kColumnDate], "");
  EXPECT_EQ(row.column[kColumnTime], "");
  // 60,000 ms is one minute, so the duration still shows even though the date and time are empty.
  EXPECT_EQ(row.column[kColumnDuration], "00:01:00");
  EXPECT_EQ(row.column[kColumnSkim], "Yes");
  EXPECT_STREQ(EntryColumnHeader(kColumnDuration), "Duration");
}

}  // namespace
