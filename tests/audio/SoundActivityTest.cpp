/*
 * Checks the conversion from decibels to a peak magnitude, and how FindSoundStretches joins loud
 * 100 ms steps into stretches, each ending at the end of its last loud step.
 */
#include "audio/SoundActivity.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestrune;

namespace {

TEST(SoundActivityTest, ThresholdIsThePeakMagnitudeOfTheDecibels) {
  EXPECT_EQ(SilenceThresholdMagnitude(0), 32767);
  // 32767 / 10 is 3276.7, which rounds to 3277.
  EXPECT_EQ(SilenceThresholdMagnitude(-20), 3277);
  EXPECT_EQ(SilenceThresholdMagnitude(-45), 184);
  EXPECT_EQ(SilenceThresholdMagnitude(-200), 0);
}

TEST(SoundActivityTest, StretchesAreLoudRunsJoinedOverShortGaps) {
  struct Case {
    const char* name;
    std::vector<uint16_t> peaks;  // 100 ms steps
    std::vector<SoundStretch> expected;
  };
  const uint16_t q = 100;   // under the threshold of 184
  const uint16_t l = 5000;  // loud
  const std::vector<Case> cases = {
      {"silence", {q, q, q}, {}},
      {"all loud", {l, l}, {{0, 200}}},
      {"gap shorter than 1.5 s joined", {l, q, q, q, q, q, q, q, q, q, q, q, q, q, q, l}, {{0, 1600}}},
      {"gap of 1.5 s splits", {q, l, q, q, q, q, q, q, q, q, q, q, q, q, q, q, q, l, q}, {{100, 200}, {1700, 1800}}},
      {"threshold itself is sound", {q, 184, q}, {{100, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a 1500 ms gap, 14 quiet steps (1400 ms) are joined, while 15 quiet steps (1500 ms)
    // split the stretch.
    EXPECT_EQ(FindSoundStretches(c.peaks, 100, 184, 1500), c.expected);
  }
}

}  // namespace
