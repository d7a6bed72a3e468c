#include "audio/PlaybackShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "audio/SoundActivity.h"
#include "tests/audio/ToneFrequency.h"

using namespace kestrune;

namespace {

constexpr unsigned kRate = 44100;
constexpr uint32_t kChunk = 4608;  // frames the decode thread hands on at a time

// Stereo: a sine of `hz` at `amplitude` on both channels (0: silence) for `seconds`, appended.
void AppendTone(std::vector<int16_t>& pcm, double seconds, double hz, double amplitude) {
  const auto frames = static_cast<size_t>(seconds * kRate);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kRate));
    pcm.push_back(v);
    pcm.push_back(v);
  }
}

struct Shaped {
  std::vector<int16_t> out;
  // The recording's frame at each output frame's start, looked up as the device plays on.
  std::vector<uint64_t> recording;
};

// Runs `pcm` through the shaper in decode-thread chunks; `configure` may change the settings
// before each chunk (given the input frames so far).
template <typename Configure>
Shaped Shape(const std::vector<int16_t>& pcm, Configure configure) {
  PlaybackShaper shaper;
  shaper.Begin(kRate, 2);
  Shaped shaped;
  const auto take = [&](std::span<const int16_t> s) { shaped.out.insert(shaped.out.end(), s.begin(), s.end()); };
  for (size_t at = 0; at < pcm.size() / 2; at += kChunk) {
    configure(shaper, at);
    take(shaper.Process(pcm.data() + at * 2, static_cast<uint32_t>(std::min<size_t>(kChunk, pcm.size() / 2 - at))));
  }
  take(shaper.Flush());
  for (size_t f = 0; f <= shaped.out.size() / 2; f += kRate / 100)
    shaped.recording.push_back(shaper.RecordingFrameAt(f));
  shaped.recording.push_back(shaper.RecordingFrameAt(shaped.out.size() / 2));
  return shaped;
}

// The largest step between neighbouring left samples: a click or a seam shows as a step far
// above what the sine's slope allows.
int LargestStep(const std::vector<int16_t>& stereo) {
  int largest = 0;
  for (size_t f = 1; f < stereo.size() / 2; ++f)
    largest = std::max(largest, std::abs(stereo[2 * f] - stereo[2 * f - 2]));
  return largest;
}

TEST(PlaybackShaperTest, AtFullSpeedWithoutSkippingThePcmPassesUntouched) {
  std::vector<int16_t> pcm;
  AppendTone(pcm, 1.0, 440, 12000);
  const Shaped shaped = Shape(pcm, [](PlaybackShaper& s, size_t) { s.Configure(100, 0, kDefaultSilenceMinGapMs); });
  EXPECT_EQ(shaped.out, pcm);
  EXPECT_EQ(shaped.recording.back(), pcm.size() / 2);
}

class PlaybackShaperSpeedTest : public ::testing::TestWithParam<int> {};

TEST_P(PlaybackShaperSpeedTest, KeepsThePitchShortensTheTimeAndCountsTheRecordingsTime) {
  const int percent = GetParam();
  std::vector<int16_t> pcm;
  AppendTone(pcm, 10.0, 440, 12000);
  const Shaped shaped =
      Shape(pcm, [&](PlaybackShaper& s, size_t) { s.Configure(percent, 0, kDefaultSilenceMinGapMs); });
  const double outSeconds = double(shaped.out.size() / 2) / kRate;
  EXPECT_NEAR(outSeconds, 10.0 * 100 / percent, 0.05);
  const size_t outFrames = shaped.out.size() / 2;
  EXPECT_NEAR(audiotest::ChannelFrequency(shaped.out, 0, outFrames / 4, outFrames * 3 / 4, kRate), 440.0, 4.0);
  // Everything that went in has been heard at the end, and halfway through the output stands
  // for halfway through the recording.
  EXPECT_EQ(shaped.recording.back(), pcm.size() / 2);
  const uint64_t half = shaped.recording[shaped.recording.size() / 2];
  EXPECT_NEAR(double(half) / kRate, 5.0, 0.15);
  EXPECT_TRUE(std::is_sorted(shaped.recording.begin(), shaped.recording.end()));
}

INSTANTIATE_TEST_SUITE_P(Speeds, PlaybackShaperSpeedTest, ::testing::Values(50, 75, 150, 200));

TEST(PlaybackShaperTest, ChangingTheSpeedMidStreamLeavesNoSeamAndNoGap) {
  std::vector<int16_t> pcm;
  AppendTone(pcm, 6.0, 440, 12000);
  const Shaped shaped = Shape(pcm, [](PlaybackShaper& s, size_t at) {
    const int percent = at < 2 * kRate ? 100 : at < 4 * kRate ? 200 : 75;
    s.Configure(percent, 0, kDefaultSilenceMinGapMs);
  });
  // The sine's own steps are at most 12000 * 2 pi 440 / 44100, about 750.
  EXPECT_LT(LargestStep(shaped.out), 1100);
  size_t quietRun = 0;
  size_t longestQuiet = 0;
  for (size_t f = 0; f < shaped.out.size() / 2; ++f) {
    quietRun = std::abs(shaped.out[2 * f]) < 200 ? quietRun + 1 : 0;
    longestQuiet = std::max(longestQuiet, quietRun);
  }
  EXPECT_LT(longestQuiet, kRate / 1000);  // a sine is near 0 for a few samples only
  EXPECT_NEAR(double(shaped.out.size() / 2) / kRate, 2.0 + 1.0 + 2.0 / 0.75, 0.1);
  EXPECT_EQ(shaped.recording.back(), pcm.size() / 2);
}

TEST(PlaybackShaperTest, SkipsOnlySilenceLongerThanTheGapAndTheClockJumpsOverIt) {
  // Sound 1 s, silence 4 s (cut to 0.3 s), sound 1 s, silence 1 s (kept), sound 0.5 s, silence
  // 3 s at the end (cut as well).
  std::vector<int16_t> pcm;
  AppendTone(pcm, 1.0, 440, 12000);
  AppendTone(pcm, 4.0, 440, 0);
  AppendTone(pcm, 1.0, 440, 12000);
  AppendTone(pcm, 1.0, 440, 0);
  AppendTone(pcm, 0.5, 440, 12000);
  AppendTone(pcm, 3.0, 440, 40);  // under -45 dBFS, but not digital silence
  const uint16_t threshold = SilenceThresholdMagnitude(kDefaultSilenceThresholdDb);
  for (const int percent : {100, 150}) {
    SCOPED_TRACE(percent);
    const Shaped shaped =
        Shape(pcm, [&](PlaybackShaper& s, size_t) { s.Configure(percent, threshold, kDefaultSilenceMinGapMs); });
    const double expected = (1.0 + 0.3 + 1.0 + 1.0 + 0.5 + 0.3) * 100 / percent;
    EXPECT_NEAR(double(shaped.out.size() / 2) / kRate, expected, 0.05);
    // No sound was cut: the loud frames are all there.
    const auto loud = std::count_if(shaped.out.begin(), shaped.out.end(), [](int16_t v) { return std::abs(v) > 6000; });
    const auto loudIn = std::count_if(pcm.begin(), pcm.end(), [](int16_t v) { return std::abs(v) > 6000; });
    EXPECT_NEAR(double(loud), double(loudIn) * 100 / percent, double(loudIn) * 0.02);
    EXPECT_EQ(shaped.recording.back(), pcm.size() / 2);
    // 1.3 s into the output (at 100 %) the second sound of the recording begins, 5 s into it.
    const size_t at = size_t(1.35 * 100 / percent * 100);  // in the 10 ms steps looked up
    EXPECT_NEAR(double(shaped.recording[at]) / kRate, 5.05, 0.1);
  }
}

TEST(PlaybackShaperTest, SwitchingSkippingOffMidSilencePlaysWhatWasHeldBack) {
  std::vector<int16_t> pcm;
  AppendTone(pcm, 0.5, 440, 12000);
  AppendTone(pcm, 1.0, 440, 0);
  AppendTone(pcm, 0.5, 440, 12000);
  const uint16_t threshold = SilenceThresholdMagnitude(kDefaultSilenceThresholdDb);
  const Shaped shaped = Shape(pcm, [&](PlaybackShaper& s, size_t at) {
    s.Configure(100, at < kRate ? threshold : 0, kDefaultSilenceMinGapMs);
  });
  EXPECT_EQ(shaped.out, pcm);
  EXPECT_EQ(shaped.recording.back(), pcm.size() / 2);
}

}  // namespace
