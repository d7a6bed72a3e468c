// Measures decoded 16-bit PCM in steps of time on a segment's time line: the peak and the RMS of
// every step, as sample magnitudes 0-32767, the larger of the channels. Steps run from `firstMs`
// in steps of `stepMs` up to `endMs` (the last one may be shorter); the stream's first sample
// stands for the time given to Begin, so a stream cut out of the middle of a segment lands on
// the same steps as the whole segment would.
//
// The segment's time line need not run at the pace of the samples: an archive places audio by
// the arithmetic of its stream format, whose frames of 417 bytes stand for the 417.96 bytes a
// frame at 128 kbit/s and 44.1 kHz really holds on average. SetTimeScale maps the one onto the
// other, so that a step holds the sound that plays from its place.
//
// Each finished step goes to the sink at once. Used by one thread at a time; never blocks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace kestrune {

struct StepLevel {
  uint32_t offsetMs = 0;  // where the step starts, from the segment's start
  uint32_t lengthMs = 0;
  uint16_t peak = 0;
  uint16_t rms = 0;  // 0 unless the meter measures it
};

class StepLevelMeter {
 public:
  using Sink = std::function<void(const StepLevel&)>;

  // A `stepMs` of 0 counts as 1. Without `withRms` only peaks are measured (cheaper).
  StepLevelMeter(uint32_t firstMs, uint32_t endMs, uint32_t stepMs, bool withRms, Sink sink);

  // Segment time = sample time x segmentUnits / sampleUnits (both above 0; 1/1 at first).
  void SetTimeScale(uint64_t segmentUnits, uint64_t sampleUnits);

  // A new stream whose next sample stands for `startUs` microseconds into the segment; a step
  // under way is dropped.
  void Begin(uint64_t startUs);
  // Time passes without samples: `frames` frames at `rate` Hz the decoder could not give (a
  // frame whose data began before the stream did).
  void SkipFrames(uint32_t frames, uint32_t rate);
  // Interleaved samples of `frames` frames in the format word's rate and channels (rate * 256 +
  // channels); a word without a rate is ignored.
  void Feed(const int16_t* samples, uint32_t frames, uint32_t formatWord);
  // The stream ended: the step under way goes to the sink when it holds samples and
  // `flushPartial` (the stream reached the end of what it was to measure), else it is dropped.
  void End(bool flushPartial);

  // Every step up to endMs has been passed.
  [[nodiscard]] bool Done() const { return done_; }

 private:
  [[nodiscard]] uint64_t StepStartUs(uint32_t step) const;
  [[nodiscard]] uint64_t StepEndUs(uint32_t step) const;
  [[nodiscard]] uint64_t NowUs() const;
  // Frames from now until `us` (0 when it has passed).
  [[nodiscard]] uint64_t FramesUntil(uint64_t us) const;
  void Measure(const int16_t* samples, uint32_t frames);
  void Emit();
  void Reset();

  uint32_t firstMs_;
  uint32_t endMs_;
  uint32_t stepMs_;
  bool withRms_;
  Sink sink_;

  uint32_t step_ = 0;  // the step under way, counted from firstMs
  bool done_ = false;
  uint64_t segmentUnits_ = 1;
  uint64_t sampleUnits_ = 1;
  uint64_t baseUs_ = 0;  // the time of the first frame at the current rate
  uint64_t frames_ = 0;  // frames since baseUs_
  uint32_t rate_ = 0;
  uint32_t channels_ = 1;

  uint32_t stepFrames_ = 0;
  uint16_t peak_ = 0;
  std::array<uint64_t, 2> squares_{};
};

}  // namespace kestrune
