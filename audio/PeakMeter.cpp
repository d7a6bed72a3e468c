#include "audio/PeakMeter.h"

#include <algorithm>
#include <cmath>

#include "audio/SampleMagnitude.h"

namespace kestrune {

void PeakMeter::Setup(unsigned channels, uint32_t framesPerSlot, unsigned slotCount) {
  channels_ = channels == 2 ? 2 : 1;
  framesPerSlot_ = std::max<uint32_t>(1, framesPerSlot);
  slotCount_ = std::clamp(slotCount, 1U, kMaxSlots);
  left_.fill(0);
  right_.fill(0);
  leftPeak_ = rightPeak_ = 0;
  framesInSlot_ = 0;
  writeIndex_ = 0;
  totalFrames_ = 0;
}

uint16_t PeakMeter::Scale(uint16_t peak) {
  if (peak == 0) return 0;
  const double value = 32767.0 + 16383.5 * std::log10(static_cast<double>(peak) / 32767.0);
  return static_cast<uint16_t>(std::clamp(std::trunc(value), 0.0, 32767.0));
}

void PeakMeter::CloseSlot() {
  left_[writeIndex_] = Scale(leftPeak_);
  right_[writeIndex_] = Scale(rightPeak_);
  writeIndex_ = (writeIndex_ + 1) % slotCount_;
  leftPeak_ = rightPeak_ = 0;
  framesInSlot_ = 0;
}

void PeakMeter::EndSlot() {
  if (framesInSlot_ > 0) CloseSlot();
}

void PeakMeter::Feed(const int16_t* samples, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    leftPeak_ = std::max(leftPeak_, SampleMagnitude(samples[i * channels_]));
    if (channels_ == 2) rightPeak_ = std::max(rightPeak_, SampleMagnitude(samples[i * 2 + 1]));
    if (++framesInSlot_ == framesPerSlot_) CloseSlot();
  }
  totalFrames_ += frames;
}

void PeakMeter::Rewind(uint32_t frames) {
  frames = std::min(frames, totalFrames_);
  totalFrames_ -= frames;
  const unsigned slots = std::min<uint32_t>(frames / framesPerSlot_, slotCount_);
  writeIndex_ = (writeIndex_ + slotCount_ - slots) % slotCount_;
}

bool PeakMeter::Lookup(uint32_t framesPlayed, uint16_t& left, uint16_t& right) const {
  const uint32_t behind = totalFrames_ - framesPlayed;
  if (behind == 0) return false;
  const uint32_t slotsBack = (behind + framesPerSlot_ - 1) / framesPerSlot_;
  if (slotsBack > slotCount_) return false;
  const unsigned index = (writeIndex_ + slotCount_ - slotsBack) % slotCount_;
  left = left_[index];
  right = channels_ == 2 ? right_[index] : left_[index];
  return true;
}

}  // namespace kestrune
