/*
 * Feeds PCM into StepLevelMeter, which cuts segment time from firstMs to endMs into steps of
 * stepMs and reports each finished step's offset, length, peak and RMS through its callback. Begin
 * places the stream's first sample in segment time, and Feed adds frames with a format word of
 * rate and channels. SkipFrames and SetTimeScale move where later frames fall, and End settles the
 * last step. Recorder keeps the reported steps in order for the checks.
 */
#include "audio/StepLevelMeter.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/IPcmReader.h"

using namespace kestrune;

namespace {

// `frames` stereo frames of (left, right).
std::vector<int16_t> Frames(uint32_t frames, int16_t left, int16_t right) {
  std::vector<int16_t> samples;
  for (uint32_t i = 0; i < frames; ++i) {
    samples.push_back(left);
    samples.push_back(right);
  }
  return samples;
}

struct Recorder {
  std::vector<StepLevel> steps;
  StepLevelMeter Meter(uint32_t firstMs, uint32_t endMs, uint32_t stepMs) {
    return StepLevelMeter(firstMs, endMs, stepMs, true, [this](const StepLevel& l) { steps.push_back(l); });
  }
};

TEST(StepLevelMeter, PlacesAStreamCutFromTheSegmentOnTheSegmentsSteps) {
  // 1 kHz: one frame a millisecond. The stream's first sample stands for 250.5 ms; steps of
  // 100 ms run from 200 ms, so the first one (200-300) is measured on its second half only.
  Recorder r;
  StepLevelMeter meter = r.Meter(200, 600, 100);
  // The test's own comment reads 250500 as 250.5 ms.
  meter.Begin(250500);
  const std::vector<int16_t> quiet = Frames(150, 10, -20);   // 250.5-400.5
  const std::vector<int16_t> loud = Frames(300, -32768, 3);  // 400.5-700.5
  meter.Feed(quiet.data(), 150, MakePcmFormatWord(1000, 2));
  meter.Feed(loud.data(), 300, MakePcmFormatWord(1000, 2));
  meter.End(true);
  // Steps at 200, 300, 400 and 500 fill the range up to 600, and loud frames past 600 ms add no
  // step.
  ASSERT_EQ(r.steps.size(), 4u);
  const uint32_t offsets[] = {200, 300, 400, 500};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.steps[i].offsetMs, offsets[i]);
    EXPECT_EQ(r.steps[i].lengthMs, 100u);
  }
  EXPECT_EQ(r.steps[1].peak, 20) << "the larger of the channels";
  // Every quiet frame has magnitudes 10 and 20, so the louder channel's RMS is 20 as well.
  EXPECT_EQ(r.steps[1].rms, 20);
  EXPECT_EQ(r.steps[2].peak, 32767) << "the step holds the first loud frame at 400.5 ms; -32768 reads as full scale";
  EXPECT_EQ(r.steps[3].peak, 32767);
  EXPECT_TRUE(meter.Done());
}

TEST(StepLevelMeter, MeasuresRmsPerChannelAndReportsTheLouder) {
  Recorder r;
  StepLevelMeter meter = r.Meter(0, 100, 100);
  meter.Begin(0);
  std::vector<int16_t> samples;
  for (int i = 0; i < 100; ++i) {
    samples.push_back(i % 2 == 0 ? 3000 : -3000);  // RMS 3000
    samples.push_back(i < 50 ? 4000 : 0);          // RMS 4000 / sqrt(2) = 2828
  }
  meter.Feed(samples.data(), 100, MakePcmFormatWord(1000, 2));
  // The step ends at frame 100 (100 ms at 1 kHz), so it is reported inside Feed, before any End.
  ASSERT_EQ(r.steps.size(), 1u);
  EXPECT_EQ(r.steps[0].peak, 4000);
  // RMS 3000 is the left channel's and peak 4000 the right's: each figure is taken from the louder
  // channel on its own, not from a mix.
  EXPECT_EQ(r.steps[0].rms, 3000);
}

TEST(StepLevelMeter, LastShortStepCountsOnlyWhenTheStreamReachedTheEnd) {
  for (const bool reached : {true, false}) {
    Recorder r;
    StepLevelMeter meter = r.Meter(0, 250, 100);
    meter.Begin(0);
    const std::vector<int16_t> mono(230, 99);
    // 230 mono frames at 1 kHz reach 230 ms, short of endMs 250: the steps at 0 and 100 are whole,
    // but the one at 200 is not.
    meter.Feed(mono.data(), 230, MakePcmFormatWord(1000, 1));
    meter.End(reached);
    // With End(false) the partial step is dropped. With End(true) it is reported, its length cut
    // at endMs: 250 - 200 = 50.
    ASSERT_EQ(r.steps.size(), reached ? 3u : 2u);
    if (reached) {
      EXPECT_EQ(r.steps[2].offsetMs, 200u);
      EXPECT_EQ(r.steps[2].lengthMs, 50u) << "the step is cut at the end, whatever it held";
    }
  }
}

TEST(StepLevelMeter, FramesPassedOverAndATimeScaleMoveTheSteps) {
  // 1 kHz mono. 50 frames the decoder could not give, then 100 frames: they land on 50-150.
  Recorder skipped;
  StepLevelMeter a = skipped.Meter(0, 1000, 100);
  a.Begin(0);
  // 50 frames at 1000 Hz move the stream on by 50 ms.
  a.SkipFrames(50, 1000);
  std::vector<int16_t> rising(100);
  for (int i = 0; i < 100; ++i) rising[i] = static_cast<int16_t>(i);
  a.Feed(rising.data(), 100, MakePcmFormatWord(1000, 1));
  // Frames 50-99 fall in 100-150 ms, leaving the step at 100 unfinished, so End(false) drops it
  // and only one step is reported.
  a.End(false);
  ASSERT_EQ(skipped.steps.size(), 1u);
  EXPECT_EQ(skipped.steps[0].offsetMs, 0u);
  EXPECT_EQ(skipped.steps[0].peak, 49) << "frames 0-49 fell into 50-100 ms";

  // Segment time runs twice as fast as the samples: 100 frames at 1 kHz span 200 ms.
  Recorder scaled;
  StepLevelMeter b = scaled.Meter(0, 1000, 100);
  b.Begin(0);
  // Each frame now spans 2 ms of segment time, so frames 0-49 cover 0-100 and frames 50-99 cover
  // 100-200.
  b.SetTimeScale(2, 1);
  b.Feed(rising.data(), 100, MakePcmFormatWord(1000, 1));
  b.End(false);
  ASSERT_EQ(scaled.steps.size(), 2u) << "the second step is whole once its last frame is in";
  EXPECT_EQ(scaled.steps[0].peak, 49);
  EXPECT_EQ(scaled.steps[1].peak, 99);
}

}  // namespace
