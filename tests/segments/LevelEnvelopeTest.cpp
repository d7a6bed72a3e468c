/*
 * Tests LevelEnvelope, which splits a duration into 100 ms steps that each hold a peak level or
 * nothing yet. SetPeaks fills a run of steps from a given index and drops values that fall past
 * the last step. Peak, KnownRanges, FirstUnknown, Covers and PeakOver tell known steps from
 * unknown ones, and Revision changes only when some stored peak changes.
 */
#include "segments/LevelEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kestrune;

namespace {

using Range = LevelEnvelope::StepRange;

// Worked cases: 101 ms needs two steps, the second of them 1 ms long; 0xFFFFFFFF ms would need
// 42,949,673 steps but is capped at 48 × 36000 = 1,728,000 steps.
TEST(LevelEnvelope, StepsCoverTheDurationWithAShortLastOneAndAreBoundedForADamagedIndex) {
  const struct {
    uint32_t durationMs;
    size_t steps;
  } cases[] = {{0, 0}, {1, 1}, {100, 1}, {101, 2}, {3600000, 36000}, {0xFFFFFFFF, 48 * 36000}};
  for (const auto& c : cases) {
    const LevelEnvelope envelope(c.durationMs);
    EXPECT_EQ(envelope.StepCount(), c.steps) << c.durationMs;
    EXPECT_EQ(envelope.KnownCount(), 0u);
    // An envelope with no steps counts as complete from the start.
    EXPECT_EQ(envelope.IsComplete(), c.steps == 0);
  }
}

TEST(LevelEnvelope, TellsKnownFromUnknownStepsAndTheirRuns) {
  LevelEnvelope envelope(1000);  // ten steps
  const std::vector<uint16_t> first = {0, 500, 40000};
  // The value 40000 reads back as kMaxPeak, so stored peaks are capped at that value.
  envelope.SetPeaks(2, first);
  const std::vector<uint16_t> later = {7, 8, 9};
  envelope.SetPeaks(8, later);  // the last one runs past the end and is dropped

  EXPECT_FALSE(envelope.Peak(1).has_value());
  EXPECT_EQ(envelope.Peak(2), 0) << "a known silence is not an unknown step";
  EXPECT_EQ(envelope.Peak(4), LevelEnvelope::kMaxPeak);
  EXPECT_EQ(envelope.Peak(9), 8);
  EXPECT_FALSE(envelope.Peak(10).has_value());
  EXPECT_EQ(envelope.KnownCount(), 5u);
  // Ranges are half-open: {2, 5} covers steps 2 to 4.
  EXPECT_EQ(envelope.KnownRanges(), (std::vector<Range>{{2, 5}, {8, 10}}));
  EXPECT_EQ(envelope.FirstUnknown(), 0u);
  // The search starts at the given step; from step 2 the first unknown step is 5.
  EXPECT_EQ(envelope.FirstUnknown(2), 5u);
  EXPECT_EQ(envelope.FirstUnknown(8), 10u);

  // Covers takes milliseconds with an exclusive end: 200–500 needs steps 2 to 4, 200–501 also
  // needs the unknown step 5, and the empty span 600–600 needs no step.
  EXPECT_TRUE(envelope.Covers(200, 500));
  EXPECT_TRUE(envelope.Covers(250, 499));
  EXPECT_FALSE(envelope.Covers(200, 501));
  EXPECT_TRUE(envelope.Covers(800, 5000)) << "nothing past the end can be known";
  EXPECT_TRUE(envelope.Covers(600, 600));
}

TEST(LevelEnvelope, PeakOverASpanTakesTheLoudestKnownStepItTouches) {
  LevelEnvelope envelope(1000);
  const std::vector<uint16_t> peaks = {100, 900, 300};
  // Fills steps 3 to 5, which cover 300–600 ms.
  envelope.SetPeaks(3, peaks);
  const struct {
    uint32_t from, to;
    bool known;
    uint16_t peak;
  } cases[] = {
      {300, 600, true, 900},   // three steps
      {350, 380, true, 100},   // inside one step
      {450, 450, true, 900},   // an empty span still looks at its step
      {0, 310, true, 100},     // unknown steps are passed over
      {0, 300, false, 0},      // only unknown steps
      {599, 2000, true, 300},  // past the end
  };
  for (const auto& c : cases) {
    uint16_t peak = 0;
    // The result says whether any touched step is known; the peak is compared only in that case.
    EXPECT_EQ(envelope.PeakOver(c.from, c.to, peak), c.known) << c.from << "-" << c.to;
    if (c.known) {
      EXPECT_EQ(peak, c.peak) << c.from << "-" << c.to;
    }
  }
}

TEST(LevelEnvelope, PeakOverLongSpansAgreesWithLookingAtEveryStep) {
  // 1,000 steps, some runs known: spans of every length from every place, across whole blocks
  // of steps and their edges, and steps measured again.
  LevelEnvelope envelope(100000);
  // 0xFFFF marks an unknown step in this reference copy only.
  std::vector<uint16_t> all(1000, 0xFFFF);
  uint32_t seed = 7;
  for (size_t first : {0u, 60u, 130u, 500u, 900u}) {
    // The run at 130 is 300 steps long (steps 130 to 429), so the 20 quieter values set later land
    // inside it.
    std::vector<uint16_t> run(first == 130 ? 300 : 50);
    // Shifting right by 17 leaves 15 bits, so no generated peak can equal the 0xFFFF marker.
    for (uint16_t& peak : run) peak = static_cast<uint16_t>((seed = seed * 1103515245u + 12345u) >> 17);
    envelope.SetPeaks(first, run);
    std::copy(run.begin(), run.end(), all.begin() + static_cast<std::ptrdiff_t>(first));
  }
  // These steps are measured again with lower values, so a span over them must report the new
  // maximum and not the old one.
  const std::vector<uint16_t> quieter(20, 1);
  envelope.SetPeaks(140, quieter);
  std::fill(all.begin() + 140, all.begin() + 160, 1);
  for (uint32_t from = 0; from < 100000; from += 700) {
    for (uint32_t length : {1u, 99u, 6400u, 12800u, 40000u}) {
      bool any = false;
      uint16_t best = 0;
      // Reference range: steps from from / 100 up to the rounded-up end, capped at 1000; from 700
      // with length 99 ends at 799, so only step 7 is looked at.
      for (size_t step = from / 100; step < std::min<size_t>(1000, (from + length + 99) / 100); ++step) {
        if (all[step] == 0xFFFF) continue;
        any = true;
        best = std::max(best, all[step]);
      }
      uint16_t peak = 0;
      ASSERT_EQ(envelope.PeakOver(from, from + length, peak), any) << from << "+" << length;
      if (any) {
        ASSERT_EQ(peak, best) << from << "+" << length;
      }
    }
  }
}

TEST(LevelEnvelope, RevisionMovesOnlyWhenAStepChanges) {
  LevelEnvelope envelope(500);
  const uint64_t start = envelope.Revision();
  const std::vector<uint16_t> peaks = {1, 2};
  envelope.SetPeaks(0, peaks);
  const uint64_t filled = envelope.Revision();
  EXPECT_NE(filled, start);
  // 500 ms gives five steps, so the second call at index 9 lies wholly past the end.
  envelope.SetPeaks(0, peaks);
  envelope.SetPeaks(9, peaks);
  EXPECT_EQ(envelope.Revision(), filled) << "the same values, or steps past the end, change nothing";
  const std::vector<uint16_t> all = {1, 2, 3, 4, 5};
  envelope.SetPeaks(0, all);
  EXPECT_NE(envelope.Revision(), filled);
  // All five steps are now set, so FirstUnknown has nothing left to find and returns the step
  // count.
  EXPECT_TRUE(envelope.IsComplete());
  EXPECT_EQ(envelope.FirstUnknown(), envelope.StepCount());
}

}  // namespace
