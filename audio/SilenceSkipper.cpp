#include "audio/SilenceSkipper.h"

#include <algorithm>
#include <cstddef>

#include "audio/SampleMagnitude.h"

namespace kestrune {

void SilenceSkipper::Setup(unsigned rate, unsigned channels, uint16_t threshold, uint32_t minGapMs) {
  channels_ = std::max(1U, channels);
  threshold_ = threshold;
  blockFrames_ = std::max(1U, rate / 100);
  headFrames_ = uint64_t(rate) * kKeepMs / 2000;
  tailFrames_ = headFrames_;
  minGapFrames_ = std::max<uint64_t>(uint64_t(rate) * minGapMs / 1000, headFrames_ + tailFrames_);
  block_.assign(size_t(blockFrames_) * channels_, 0);
  blockFill_ = 0;
  quietRun_ = 0;
  held_.clear();
  pendingSkip_ = 0;
  kept_ = 0;
}

void SilenceSkipper::Process(const int16_t* pcm, uint32_t frames, std::vector<int16_t>& out,
                             std::vector<SilenceCut>& cuts) {
  while (frames > 0) {
    const uint32_t n = std::min(frames, blockFrames_ - blockFill_);
    std::copy_n(pcm, size_t(n) * channels_, block_.begin() + std::ptrdiff_t(blockFill_) * channels_);
    blockFill_ += n;
    pcm += size_t(n) * channels_;
    frames -= n;
    if (blockFill_ == blockFrames_) {
      HandleBlock(block_.data(), blockFill_, out, cuts);
      blockFill_ = 0;
    }
  }
}

void SilenceSkipper::Flush(std::vector<int16_t>& out, std::vector<SilenceCut>& cuts) {
  if (blockFill_ > 0) HandleBlock(block_.data(), blockFill_, out, cuts);
  blockFill_ = 0;
  EndQuiet(out, cuts);
}

void SilenceSkipper::HandleBlock(const int16_t* block, uint32_t frames, std::vector<int16_t>& out,
                                 std::vector<SilenceCut>& cuts) {
  uint16_t peak = 0;
  for (size_t i = 0; i < size_t(frames) * channels_; ++i) peak = std::max(peak, SampleMagnitude(block[i]));
  if (peak >= threshold_) {
    EndQuiet(out, cuts);
    Emit(block, frames, out);
    return;
  }
  const uint64_t before = quietRun_;
  quietRun_ += frames;
  if (before < headFrames_) {
    // The decay of the sound before plays as it comes.
    Emit(block, frames, out);
    return;
  }
  held_.insert(held_.end(), block, block + size_t(frames) * channels_);
  if (quietRun_ <= minGapFrames_) return;
  // Long enough to cut: only the last tail of it will be heard.
  const size_t heldFrames = held_.size() / channels_;
  if (heldFrames > tailFrames_) {
    const size_t drop = heldFrames - tailFrames_;
    held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(drop * channels_));
    pendingSkip_ += drop;
  }
}

void SilenceSkipper::EndQuiet(std::vector<int16_t>& out, std::vector<SilenceCut>& cuts) {
  if (pendingSkip_ > 0) cuts.push_back({kept_, pendingSkip_});
  if (!held_.empty()) Emit(held_.data(), static_cast<uint32_t>(held_.size() / channels_), out);
  held_.clear();
  pendingSkip_ = 0;
  quietRun_ = 0;
}

void SilenceSkipper::Emit(const int16_t* pcm, uint32_t frames, std::vector<int16_t>& out) {
  out.insert(out.end(), pcm, pcm + size_t(frames) * channels_);
  kept_ += frames;
}

}  // namespace kestrune
