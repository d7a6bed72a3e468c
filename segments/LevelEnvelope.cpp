/*
 * Keeps one peak per 100 ms step, with kUnknown marking an unmeasured step, and the maximum of
 * each block of 64 steps so that long spans are scanned a block at a time. SetPeaks writes steps,
 * counts newly known ones, recomputes every block it touched and bumps the revision; the queries
 * only read.
 */
#include "segments/LevelEnvelope.h"

#include <algorithm>

namespace kestrune {

LevelEnvelope::LevelEnvelope(uint32_t durationMs)
    : durationMs_(durationMs),
      peaks_((std::min(durationMs, kMaxDurationMs) + kStepMs - 1) / kStepMs, kUnknown),
      blocks_((peaks_.size() + kBlockSteps - 1) / kBlockSteps, kUnknown) {}

std::optional<uint16_t> LevelEnvelope::Peak(size_t step) const {
  if (!IsKnown(step)) return std::nullopt;
  return peaks_[step];
}

void LevelEnvelope::SetPeaks(size_t firstStep, std::span<const uint16_t> peaks) {
  bool changed = false;
  // A first step at or past the end makes end equal to firstStep, so neither loop does anything.
  const size_t end = firstStep < peaks_.size() ? std::min(peaks_.size(), firstStep + peaks.size()) : firstStep;
  for (size_t step = firstStep; step < end; ++step) {
    uint16_t& slot = peaks_[step];
    // Clamping to kMaxPeak also keeps a measured value from ever equalling kUnknown.
    const uint16_t value = std::min(peaks[step - firstStep], kMaxPeak);
    if (slot == value) continue;
    if (slot == kUnknown) ++known_;
    slot = value;
    changed = true;
  }
  if (!changed) return;
  // Example: steps 60 to 69 touch blocks 0 and 1, and both are recomputed.
  for (size_t block = firstStep / kBlockSteps; block * kBlockSteps < end; ++block) UpdateBlock(block);
  ++revision_;
}

void LevelEnvelope::UpdateBlock(size_t block) {
  uint16_t best = kUnknown;
  const size_t end = std::min(peaks_.size(), (block + 1) * kBlockSteps);
  for (size_t step = block * kBlockSteps; step < end; ++step) {
    if (peaks_[step] != kUnknown) best = best == kUnknown ? peaks_[step] : std::max(best, peaks_[step]);
  }
  blocks_[block] = best;
}

size_t LevelEnvelope::FirstUnknown(size_t from) const {
  if (from >= peaks_.size()) return peaks_.size();
  const auto at = std::find(peaks_.begin() + static_cast<std::ptrdiff_t>(from), peaks_.end(), kUnknown);
  return static_cast<size_t>(at - peaks_.begin());
}

std::vector<LevelEnvelope::StepRange> LevelEnvelope::KnownRanges() const {
  std::vector<StepRange> ranges;
  size_t step = 0;
  while (step < peaks_.size()) {
    if (peaks_[step] == kUnknown) {
      ++step;
      continue;
    }
    const size_t end = FirstUnknown(step);
    ranges.push_back({step, end});
    step = end;
  }
  return ranges;
}

bool LevelEnvelope::Covers(uint32_t fromMs, uint32_t toMs) const {
  const size_t first = StepAt(fromMs);
  const size_t end = std::min(peaks_.size(), (static_cast<size_t>(toMs) + kStepMs - 1) / kStepMs);
  return first >= end || FirstUnknown(first) >= end;
}

bool LevelEnvelope::PeakOver(uint32_t fromMs, uint32_t toMs, uint16_t& peak) const {
  const size_t first = StepAt(fromMs);
  const size_t end = std::min(peaks_.size(), std::max(first + 1, (static_cast<size_t>(toMs) + kStepMs - 1) / kStepMs));
  bool any = false;
  uint16_t best = 0;
  for (size_t step = first; step < end;) {
    // A block is read whole only when it starts at this step and ends before end, so no step
    // outside the span is counted.
    const bool wholeBlock = step % kBlockSteps == 0 && step + kBlockSteps <= end;
    const uint16_t value = wholeBlock ? blocks_[step / kBlockSteps] : peaks_[step];
    step += wholeBlock ? kBlockSteps : 1;
    if (value == kUnknown) continue;
    any = true;
    best = std::max(best, value);
  }
  if (any) peak = best;
  return any;
}

}  // namespace kestrune
