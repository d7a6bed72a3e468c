/*
 * Exercises PeakMeter through Setup (channel count, frames per slot, slots kept), Feed and Lookup.
 * Interleaved 16-bit frames are fed in, and Lookup gives the scaled left and right peaks of the
 * slot holding a frame index. Lookup returns false for a frame not yet fed or older than the kept
 * slots. EndSlot closes a partly filled slot so it can be looked up.
 */
#include "audio/PeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace kestrune;

namespace {

// Makes a 1 kHz sine with the same value on every channel. 0 dBFS gives amplitude 32767 and -20
// dBFS gives 3276.7.
std::vector<int16_t> Sine(double dbfs, uint32_t frames, unsigned channels, unsigned rate) {
  const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
  std::vector<int16_t> s(frames * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate);
    for (unsigned c = 0; c < channels; ++c) s[i * channels + c] = static_cast<int16_t>(std::lround(v));
  }
  return s;
}

struct LevelCase {
  double dbfs;  // NaN: silence
  int expected;
  int tolerance;
};

class PeakMeterLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(PeakMeterLevelTest, GivesTheLevelOfTheSlotBeingHeard) {
  const LevelCase c = GetParam();
  PeakMeter meter;
  // 4410 frames per slot, so the one feed below fills slot 0 exactly, and frame 100 lies in it.
  meter.Setup(2, 4410, 6);
  const auto samples = std::isnan(c.dbfs) ? std::vector<int16_t>(4410 * 2, 0)
                                          : Sine(c.dbfs, 4410, 2, 44100);
  meter.Feed(samples.data(), 4410);
  // Starting at 1 lets the silent cases prove that Lookup wrote 0.
  uint16_t left = 1;
  uint16_t right = 1;
  ASSERT_TRUE(meter.Lookup(100, left, right));
  EXPECT_NEAR(left, c.expected, c.tolerance);
  EXPECT_NEAR(right, c.expected, c.tolerance);
}

// The expected values are PeakMeter's scaled readings, not linear amplitudes. A -20 dBFS sine,
// about 3277 linear, reads 16383, and -40 dBFS reads about 0.
INSTANTIATE_TEST_SUITE_P(Levels, PeakMeterLevelTest,
                         ::testing::Values(LevelCase{0.0, 32767, 0}, LevelCase{-20.0, 16383, 2},
                                           LevelCase{-40.0, 0, 8}, LevelCase{-60.0, 0, 0},
                                           LevelCase{NAN, 0, 0}));

TEST(PeakMeterTest, ScaleCountsMostNegativeSampleAsFullScale) {
  PeakMeter meter;
  meter.Setup(1, 4, 2);
  // The magnitude of -32768 does not fit in int16, so the expected reading is capped at 32767.
  const int16_t samples[4] = {0, -32768, 5, 0};
  meter.Feed(samples, 4);
  uint16_t left = 0;
  uint16_t right = 0;
  ASSERT_TRUE(meter.Lookup(0, left, right));
  EXPECT_EQ(left, 32767);
  EXPECT_EQ(right, 32767);  // mono answers the left slot for both
}

TEST(PeakMeterTest, LooksUpTheSlotOfThePlayedFrameAndNothingOutsideTheKeptSlots) {
  PeakMeter meter;
  meter.Setup(2, 100, 4);
  // Slot k holds a stereo pair of different peaks so that left and right are told apart.
  for (int k = 0; k < 6; ++k) {
    std::vector<int16_t> s(200, 0);
    // For slot k the left peak is 32767 >> k and the right is one step lower. For k = 2 that gives
    // 8191 and 4095.
    s[0] = static_cast<int16_t>(32767 >> k);
    s[1] = static_cast<int16_t>(32767 >> (k + 1));
    meter.Feed(s.data(), 100);
  }
  EXPECT_EQ(meter.TotalFrames(), 600U);
  uint16_t left = 0;
  uint16_t right = 0;
  // Six slots of 100 frames were fed and four are kept: slots 2 to 5, covering frames 200 to 599.
  EXPECT_FALSE(meter.Lookup(600, left, right));  // everything fed has been heard
  EXPECT_FALSE(meter.Lookup(199, left, right));  // older than the four slots kept
  ASSERT_TRUE(meter.Lookup(200, left, right));   // slot 2
  EXPECT_EQ(left, PeakMeter::Scale(32767 >> 2));
  EXPECT_EQ(right, PeakMeter::Scale(32767 >> 3));
  ASSERT_TRUE(meter.Lookup(599, left, right));  // slot 5
  EXPECT_EQ(left, PeakMeter::Scale(32767 >> 5));
}

TEST(PeakMeterTest, EndSlotClosesAShortLastSlot) {
  PeakMeter meter;
  meter.Setup(1, 100, 4);
  const std::vector<int16_t> s(30, 1000);
  meter.Feed(s.data(), 30);
  // Thirty frames fill less than one 100-frame slot. EndSlot closes that slot so frame 10 can be
  // looked up.
  meter.EndSlot();
  uint16_t left = 0;
  uint16_t right = 0;
  ASSERT_TRUE(meter.Lookup(10, left, right));
  EXPECT_EQ(left, PeakMeter::Scale(1000));
}

}  // namespace
