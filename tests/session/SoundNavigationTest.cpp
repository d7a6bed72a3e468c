/*
 * Checks sound navigation over a level envelope. FindNextSound and FindPreviousSound search a
 * made-up 10 s envelope for the starts of stretches above a threshold. The caret is counted from
 * an entry's own start, the search is bounded by the entry's length, and steps that are not yet
 * known are reported rather than taken for sound. The file also pins the playback speed steps and
 * their text, and how MainCommandTable enables, checks and binds keys to the sound and speed
 * commands. Each test builds its own envelope or context, so the tests share no state.
 */
#include "session/SoundNavigation.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/SoundActivity.h"
#include "segments/LevelEnvelope.h"
#include "session/MainCommandTable.h"

using namespace kestrune;

namespace {

constexpr uint16_t kThreshold = 184;  // -45 dBFS
// Peak for the quiet steps: 20 lies below kThreshold and 9000 lies above it, so only the steps set
// to l count as sound.
constexpr uint16_t q = 20;
constexpr uint16_t l = 9000;

// A 10 s segment: sound at 1.0-2.0 s, 2.5-3.0 s (joined with the first over the short gap),
// 5.0-6.0 s and 8.0-8.5 s.
LevelEnvelope Envelope() {
  // One peak for each 100 ms: 100 peaks span the 10000 ms envelope, so index 10 is 1000 ms and
  // indices 10-19 cover 1.0-2.0 s.
  std::vector<uint16_t> peaks(100, q);
  for (size_t s = 10; s < 20; ++s) peaks[s] = l;
  for (size_t s = 25; s < 30; ++s) peaks[s] = l;
  for (size_t s = 50; s < 60; ++s) peaks[s] = l;
  for (size_t s = 80; s < 85; ++s) peaks[s] = l;
  LevelEnvelope envelope(10000);
  envelope.SetPeaks(0, peaks);
  return envelope;
}

// The 500 ms gap at 2.0-2.5 s is joined, so Previous from 2700 finds 1000 and Next skips past 2500
// to 5000. The 2000 ms gap before 5.0 s keeps that stretch apart. From 5000, itself a start,
// Previous gives the start before it.
TEST(SoundNavigationTest, NextAndPreviousGoToTheStartsOfTheStretchesOfSound) {
  const LevelEnvelope envelope = Envelope();
  const struct {
    uint32_t caret;
    std::optional<uint32_t> next;
    std::optional<uint32_t> previous;
  } cases[] = {
      {0, 1000, std::nullopt},    {1000, 5000, std::nullopt},  // at a start: the next one, and none before it
      {1200, 5000, std::nullopt},  // within the grace after the start, Previous goes further back
      {2700, 5000, 1000},          // in the joined stretch
      {5000, 8000, 1000},         {7000, 8000, 5000},         {9000, std::nullopt, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caret);
    // Every caret here lies in a fully known envelope, so unknownAhead must stay false in every
    // case.
    const SoundSearch next = FindNextSound(envelope, 0, 10000, c.caret, kThreshold, kDefaultSilenceMinGapMs);
    EXPECT_EQ(next.startMs, c.next);
    EXPECT_FALSE(next.unknownAhead);
    EXPECT_EQ(FindPreviousSound(envelope, 0, 10000, c.caret, kThreshold, kDefaultSilenceMinGapMs).startMs, c.previous);
  }
}

// With entry offset 4000, caret 0 is segment 4000 ms. The next start, 5000, is reported as 1000.
// From caret 1000 (segment 5000), the next start, 8000, comes back as 4000.
TEST(SoundNavigationTest, AnEntryInsideTheSegmentCountsFromItsOwnStart) {
  const LevelEnvelope envelope = Envelope();
  // The entry covers 4.0-9.0 s of the segment.
  EXPECT_EQ(FindNextSound(envelope, 4000, 5000, 0, kThreshold, kDefaultSilenceMinGapMs).startMs, 1000u);
  EXPECT_EQ(FindNextSound(envelope, 4000, 5000, 1000, kThreshold, kDefaultSilenceMinGapMs).startMs, 4000u);
  EXPECT_EQ(FindPreviousSound(envelope, 4000, 5000, 4000, kThreshold, kDefaultSilenceMinGapMs).startMs, 1000u);
  // 8.0 s lies beyond an entry ending at 7.0 s.
  EXPECT_EQ(FindNextSound(envelope, 4000, 3000, 1000, kThreshold, kDefaultSilenceMinGapMs).startMs, std::nullopt);
}

// Only peaks 0-39 are set, covering 0-4000 ms. The search finds no sound there and cannot look
// further, so it reports no start but flags the unknown steps.
TEST(SoundNavigationTest, UnknownStepsAheadAreReportedNotTakenForSound) {
  LevelEnvelope envelope(10000);
  envelope.SetPeaks(0, std::vector<uint16_t>(40, q));  // the first 4 s are known silence
  const SoundSearch next = FindNextSound(envelope, 0, 10000, 0, kThreshold, kDefaultSilenceMinGapMs);
  EXPECT_EQ(next.startMs, std::nullopt);
  EXPECT_TRUE(next.unknownAhead);
  // Filling the other 60 steps (4.0-10.0 s) with quiet leaves the whole segment known and silent:
  // no start and no unknown flag.
  envelope.SetPeaks(40, std::vector<uint16_t>(60, q));
  EXPECT_FALSE(FindNextSound(envelope, 0, 10000, 0, kThreshold, kDefaultSilenceMinGapMs).unknownAhead);
}

// Speeds are percentages, changed here in steps of 25 (100 to 75, 175 to 200) and held at the 50
// and 200 ends. The text keeps one decimal, as in 1.0x, and two where needed, as in 1.25x.
TEST(SoundNavigationTest, SpeedStepsAndTheirText) {
  EXPECT_EQ(SlowerSpeed(100), 75);
  EXPECT_EQ(SlowerSpeed(50), 50);
  EXPECT_EQ(FasterSpeed(175), 200);
  EXPECT_EQ(FasterSpeed(200), 200);
  EXPECT_EQ(SpeedText(50), "0.5x");
  EXPECT_EQ(SpeedText(100), "1.0x");
  EXPECT_EQ(SpeedText(125), "1.25x");
  EXPECT_EQ(SpeedText(200), "2.0x");
}

// A default context disables the sound commands until the panel shows an entry. The skip-silence
// check follows context.skipSilence alone.
TEST(SoundNavigationTest, CommandsNeedAnEntryAndSkipSilenceShowsItsState) {
  CommandContext context;
  EXPECT_FALSE(MainCommandTable::IsEnabled(MainCommandTable::kNextSound, context));
  context.panelShowsEntry = true;
  EXPECT_TRUE(MainCommandTable::IsEnabled(MainCommandTable::kPreviousSound, context));
  EXPECT_TRUE(MainCommandTable::IsEnabled(MainCommandTable::kFaster, context));
  EXPECT_FALSE(MainCommandTable::IsChecked(MainCommandTable::kSkipSilence, context));
  context.skipSilence = true;
  EXPECT_TRUE(MainCommandTable::IsChecked(MainCommandTable::kSkipSilence, context));
  EXPECT_EQ(MainCommandTable::Find(MainCommandTable::kNextSound)->keys, "Ctrl+Right");
  EXPECT_EQ(MainCommandTable::Find(MainCommandTable::kNormalSpeed)->keys, "Backspace");
}

}  // namespace
