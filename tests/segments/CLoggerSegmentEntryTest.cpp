/*
 * Tests how an entry clamps its offset and length into its segment's duration, how sub-entries
 * chain to a parent with offsets added along the chain, and what an entry takes from the segment
 * it points at: skim flag, notes and start time. Both a server segment (CLoggerSegment) and a file
 * segment (CFileSegment) are used. An entry's notes start as its segment's notes, and after
 * SetNotes they differ from the segment's.
 */
#include "segments/CLoggerSegmentEntry.h"

#include <gtest/gtest.h>

#include "segments/CFileSegment.h"
#include "segments/CLoggerSegment.h"

using namespace kestrune;

namespace {

// Uses a default start time, because only the duration and the skim flag matter to these tests.
CLoggerSegment ServerSegment(uint32_t durationMs, bool skim = false) {
  return CLoggerSegment(RelativeTime(), durationMs, skim);
}

struct ClampCase {
  uint32_t duration, offset, length;
  uint32_t wantOffset, wantLength;
};

void PrintTo(const ClampCase& c, std::ostream* os) {
  *os << "duration " << c.duration << " offset " << c.offset << " length " << c.length;
}

class EntryClamp : public testing::TestWithParam<ClampCase> {};

TEST_P(EntryClamp, KeepsStretchInsideSegment) {
  const ClampCase& c = GetParam();
  const CLoggerSegment segment = ServerSegment(c.duration);
  // A null parent makes this a top-level entry, so its offset is measured from the segment start.
  const CLoggerSegmentEntry entry(&segment, c.offset, c.length, nullptr);
  EXPECT_EQ(entry.GetOffset(), c.wantOffset);
  EXPECT_EQ(entry.GetLength(), c.wantLength);
  // The invariant for every case: offset plus length never passes the duration, added in 64 bits
  // so the sum cannot wrap.
  EXPECT_LE(uint64_t(entry.GetOffset()) + entry.GetLength(), c.duration);
}

// Worked case: duration 60000 with offset 59000 and length 1001 would end at 60001, so the length
// drops to 1000; an offset past the end is pulled back to 60000 with length 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryClamp,
    testing::Values(ClampCase{60000, 10000, 0xFFFFFFFF, 10000, 50000},  // to the end
                    ClampCase{60000, 0, 0xFFFFFFFF, 0, 60000},          // whole segment
                    ClampCase{60000, 1000, 2000, 1000, 2000},           // inside: unchanged
                    ClampCase{60000, 59000, 1001, 59000, 1000},         // one past the end
                    ClampCase{60000, 60000, 5, 60000, 0},               // at the end
                    ClampCase{60000, 70000, 5, 60000, 0},               // offset past the end
                    ClampCase{0, 0, 0xFFFFFFFF, 0, 0}));                // empty segment

TEST(CLoggerSegmentEntry, SubEntryIsRelativeToItsParent) {
  const CLoggerSegment segment = ServerSegment(60000);
  const CLoggerSegmentEntry whole(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr);
  // The offset 2500 is given relative to the whole entry, which itself starts at 0.
  const CLoggerSegmentEntry sub = whole.MakeSubEntry(2500, 1000);
  EXPECT_EQ(sub.GetParent(), &whole);
  EXPECT_EQ(sub.GetOffset(), 2500u);
  EXPECT_EQ(sub.GetRelativeOffset(), 2500u);
  EXPECT_EQ(sub.GetLength(), 1000u);

  // Offsets add along the chain: 2500 + 300 = 2800 from the segment start, while GetRelativeOffset
  // keeps the 300 given here.
  const CLoggerSegmentEntry subSub = sub.MakeSubEntry(300, CLoggerSegmentEntry::kToEnd);
  EXPECT_EQ(subSub.GetOffset(), 2800u);
  EXPECT_EQ(subSub.GetRelativeOffset(), 300u);
  EXPECT_EQ(subSub.GetLength(), 60000u - 2800u);  // to the end of the segment, not of the parent
  EXPECT_EQ(whole.GetRelativeOffset(), 0u);

  // An offset that would overflow stays inside the segment.
  const CLoggerSegmentEntry far = sub.MakeSubEntry(0xFFFFFFF0, 10);
  // 2500 + 0xFFFFFFF0 would wrap in 32 bits; instead the offset is clamped to the segment end
  // 60000 and the length to 0.
  EXPECT_EQ(far.GetOffset(), 60000u);
  EXPECT_EQ(far.GetLength(), 0u);
}

TEST(CLoggerSegmentEntry, ServerAndFileSegmentsFeedNotesSkimAndIndex) {
  const CLoggerSegment server = ServerSegment(1000, true);
  // A server segment has no file, reported as index -1, and it has empty notes.
  EXPECT_EQ(server.GetFileIndex(), -1);
  EXPECT_EQ(server.GetNotes(), "");
  const CLoggerSegmentEntry fromServer(&server, 0, CLoggerSegmentEntry::kToEnd, nullptr);
  EXPECT_TRUE(fromServer.IsSkim());
  EXPECT_EQ(fromServer.GetNotes(), "");

  // 10 groups of 417 bytes at 128 kbit/s, 44.1 kHz: 261 ms.
  const CFileSegment file(3, 4170, Mp3StreamFormat{128, 44100, 1}, 7, 8, false, RelativeTime(),
                          0, "morning news");
  EXPECT_EQ(file.GetFileIndex(), 3);
  // 4170 bytes × 8 bits at 128 bits per ms give 260.6 ms, reported here as 261.
  EXPECT_EQ(file.GetDuration(), 261u);
  // The copy must keep the notes and the reserved field of the file segment.
  const CFileSegment copy = file;
  EXPECT_EQ(copy.GetNotes(), "morning news");
  EXPECT_EQ(copy.GetReserved2(), 8u);

  const CLoggerSegmentEntry whole(&copy, 0, CLoggerSegmentEntry::kToEnd, nullptr);
  CLoggerSegmentEntry cue = whole.MakeSubEntry(0, CLoggerSegmentEntry::kToEnd);
  EXPECT_EQ(cue.GetNotes(), "morning news");
  EXPECT_EQ(cue.GetLength(), 261u);
  EXPECT_FALSE(cue.IsSkim());
  cue.SetNotes("edited");
  EXPECT_EQ(copy.GetNotes(), "morning news");  // the segment keeps its own notes

  // A default-constructed entry points at no segment; assignment then copies the segment pointer,
  // the parent and the entry's own notes.
  CLoggerSegmentEntry assigned;
  EXPECT_EQ(assigned.GetSegment(), nullptr);
  assigned = cue;
  EXPECT_EQ(assigned.GetSegment(), &copy);
  EXPECT_EQ(assigned.GetParent(), &whole);
  EXPECT_EQ(assigned.GetNotes(), "edited");
}

TEST(CLoggerSegmentEntry, StartTimeIsTheSegmentsNotMovedByOffset) {
  RelativeTime start;
  ASSERT_TRUE(start.SetPacked(0x07E9'01'0F'0E'05'09'00ull));  // 2025-01-15 14:05:09
  const CLoggerSegment segment(start, 60000, false);
  // The 30000 ms offset does not move the reported start time away from the segment's.
  const CLoggerSegmentEntry entry(&segment, 30000, 1000, nullptr);
  EXPECT_EQ(entry.GetStartTime().GetPacked(), start.GetPacked());
  // An entry without a segment reports a default RelativeTime.
  EXPECT_EQ(CLoggerSegmentEntry().GetStartTime().GetPacked(), RelativeTime().GetPacked());
}

}  // namespace
