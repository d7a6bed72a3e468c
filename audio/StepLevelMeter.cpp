#include "audio/StepLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "audio/IPcmReader.h"
#include "audio/SampleMagnitude.h"

namespace kestrune {

namespace {

constexpr uint64_t kUsPerSecond = 1000000;

// Sixteen samples at a time: the minimum and maximum of a block in vector registers (SSE2 on
// any x86-64), the magnitude once per block.
typedef int16_t Lanes __attribute__((vector_size(32)));

// The largest magnitude among `count` samples.
uint16_t BlockPeak(const int16_t* samples, size_t count) {
  constexpr size_t kLanes = sizeof(Lanes) / sizeof(int16_t);
  Lanes low{};
  Lanes high{};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    Lanes v;
    std::memcpy(&v, samples + i, sizeof v);
    low = v < low ? v : low;
    high = v > high ? v : high;
  }
  int16_t lowest = 0;
  int16_t highest = 0;
  for (size_t lane = 0; lane < kLanes; ++lane) {
    lowest = std::min(lowest, low[lane]);
    highest = std::max(highest, high[lane]);
  }
  for (; i < count; ++i) {
    lowest = std::min(lowest, samples[i]);
    highest = std::max(highest, samples[i]);
  }
  return std::max(SampleMagnitude(lowest), SampleMagnitude(highest));
}

// Eight samples at a time: their squares (at most 2^30, so 32 bits hold them) added into
// 64-bit lanes. Lanes keep their place in the interleaved frames, so with two channels the even
// lanes sum the first channel and the odd ones the second.
typedef int16_t Lanes8 __attribute__((vector_size(16)));
typedef int32_t Wide8 __attribute__((vector_size(32)));
typedef int64_t Sums4 __attribute__((vector_size(32)));

// Adds the squares of `count` interleaved samples of `channels` (1 or 2) channels to `sums`.
void AddSquares(const int16_t* samples, size_t count, uint32_t channels, std::array<uint64_t, 2>& sums) {
  constexpr size_t kLanes = sizeof(Lanes8) / sizeof(int16_t);
  Sums4 low{};
  Sums4 high{};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    Lanes8 v;
    std::memcpy(&v, samples + i, sizeof v);
    const Wide8 wide = __builtin_convertvector(v, Wide8);
    const Wide8 squares = wide * wide;
    low += Sums4{squares[0], squares[1], squares[2], squares[3]};
    high += Sums4{squares[4], squares[5], squares[6], squares[7]};
  }
  const Sums4 all = low + high;
  if (channels == 2) {
    sums[0] += uint64_t(all[0] + all[2]);
    sums[1] += uint64_t(all[1] + all[3]);
  } else {
    sums[0] += uint64_t(all[0] + all[1] + all[2] + all[3]);
  }
  // Whole frames remain (count and kLanes are both even with two channels).
  for (; i < count; ++i) {
    const int64_t v = samples[i];
    sums[channels == 2 ? i % 2 : 0] += uint64_t(v * v);
  }
}

}  // namespace

StepLevelMeter::StepLevelMeter(uint32_t firstMs, uint32_t endMs, uint32_t stepMs, bool withRms, Sink sink)
    : firstMs_(firstMs),
      endMs_(endMs),
      stepMs_(std::max<uint32_t>(stepMs, 1)),
      withRms_(withRms),
      sink_(std::move(sink)) {
  done_ = firstMs_ >= endMs_;
}

uint64_t StepLevelMeter::StepStartUs(uint32_t step) const {
  return (uint64_t(firstMs_) + uint64_t(step) * stepMs_) * 1000;
}

uint64_t StepLevelMeter::StepEndUs(uint32_t step) const {
  return std::min<uint64_t>(uint64_t(firstMs_) + uint64_t(step + 1) * stepMs_, endMs_) * 1000;
}

void StepLevelMeter::SetTimeScale(uint64_t segmentUnits, uint64_t sampleUnits) {
  if (segmentUnits == 0 || sampleUnits == 0) return;
  baseUs_ = NowUs();
  frames_ = 0;
  segmentUnits_ = segmentUnits;
  sampleUnits_ = sampleUnits;
}

// Products in 128 bits: two days of microseconds times a rate times the scale's units do not
// fit in 64.
uint64_t StepLevelMeter::NowUs() const {
  if (rate_ == 0) return baseUs_;
  const unsigned __int128 us = static_cast<unsigned __int128>(frames_) * kUsPerSecond * segmentUnits_ /
                               (static_cast<unsigned __int128>(rate_) * sampleUnits_);
  return baseUs_ + static_cast<uint64_t>(us);
}

uint64_t StepLevelMeter::FramesUntil(uint64_t us) const {
  if (rate_ == 0 || us <= baseUs_) return 0;
  // The first frame at or after `us`, counted from the base.
  const unsigned __int128 num = static_cast<unsigned __int128>(us - baseUs_) * rate_ * sampleUnits_;
  const unsigned __int128 den = static_cast<unsigned __int128>(kUsPerSecond) * segmentUnits_;
  const auto target = static_cast<uint64_t>((num + den - 1) / den);
  return target > frames_ ? target - frames_ : 0;
}

void StepLevelMeter::Reset() {
  stepFrames_ = 0;
  peak_ = 0;
  squares_ = {};
}

void StepLevelMeter::Begin(uint64_t startUs) {
  Reset();
  baseUs_ = startUs;
  frames_ = 0;
  // Steps that ended before the stream begins are not this stream's to measure.
  const uint64_t firstUs = uint64_t(firstMs_) * 1000;
  const uint64_t stepUs = uint64_t(stepMs_) * 1000;
  step_ = startUs > firstUs ? static_cast<uint32_t>(std::min<uint64_t>((startUs - firstUs) / stepUs, UINT32_MAX)) : 0;
  done_ = StepStartUs(step_) >= uint64_t(endMs_) * 1000;
}

void StepLevelMeter::SkipFrames(uint32_t frames, uint32_t rate) {
  if (rate == 0 || frames == 0) return;
  if (rate != rate_) {
    baseUs_ = NowUs();
    frames_ = 0;
    rate_ = rate;
  }
  frames_ += frames;
  // A step that lost samples this way is measured on what it got.
  while (!done_ && NowUs() >= StepEndUs(step_)) Emit();
}

void StepLevelMeter::Feed(const int16_t* samples, uint32_t frames, uint32_t formatWord) {
  if (!IsValidPcmFormatWord(formatWord) || done_) return;
  const uint32_t rate = formatWord >> 8;
  const uint32_t channels = std::clamp<uint32_t>(formatWord & 0xFF, 1, 2);
  if (rate != rate_) {
    baseUs_ = NowUs();
    frames_ = 0;
    rate_ = rate;
  }
  channels_ = channels;
  uint32_t at = 0;
  while (at < frames && !done_) {
    const uint32_t left = frames - at;
    const uint64_t toStart = FramesUntil(StepStartUs(step_));
    if (toStart > 0) {
      // Before the first step: time passes unmeasured.
      const uint32_t n = uint32_t(std::min<uint64_t>(toStart, left));
      at += n;
      frames_ += n;
      continue;
    }
    const uint32_t n = uint32_t(std::min<uint64_t>(FramesUntil(StepEndUs(step_)), left));
    if (n > 0) {
      Measure(samples + size_t(at) * channels_, n);
      at += n;
      frames_ += n;
    }
    if (FramesUntil(StepEndUs(step_)) == 0) Emit();
  }
}

void StepLevelMeter::Measure(const int16_t* samples, uint32_t frames) {
  peak_ = std::max(peak_, BlockPeak(samples, size_t(frames) * channels_));
  if (withRms_) AddSquares(samples, size_t(frames) * channels_, channels_, squares_);
  stepFrames_ += frames;
}

void StepLevelMeter::Emit() {
  if (stepFrames_ > 0 && sink_) {
    StepLevel level;
    level.offsetMs = firstMs_ + step_ * stepMs_;
    level.lengthMs = uint32_t(StepEndUs(step_) / 1000) - level.offsetMs;
    level.peak = peak_;
    if (withRms_) {
      double loudest = 0.0;
      for (uint32_t c = 0; c < channels_; ++c) loudest = std::max(loudest, double(squares_[c]) / stepFrames_);
      level.rms = uint16_t(std::min(32767.0, std::round(std::sqrt(loudest))));
    }
    sink_(level);
  }
  Reset();
  ++step_;
  done_ = StepStartUs(step_) >= uint64_t(endMs_) * 1000;
}

void StepLevelMeter::End(bool flushPartial) {
  if (!done_ && flushPartial) {
    Emit();
    done_ = true;
  }
  Reset();
}

}  // namespace kestrune
