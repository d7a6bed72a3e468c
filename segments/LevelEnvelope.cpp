#include "segments/LevelEnvelope.h"

#include <algorithm>

LevelEnvelope::LevelEnvelope(uint32_t durationMs)
    : durationMs_(durationMs),
      peaks_((std::min(durationMs, kMaxDurationMs) + kStepMs - 1) / kStepMs, kUnknown) {}

std::optional<uint16_t> LevelEnvelope::Peak(size_t step) const {
  if (!IsKnown(step)) return std::nullopt;
  return peaks_[step];
}

void LevelEnvelope::SetPeaks(size_t firstStep, std::span<const uint16_t> peaks) {
  bool changed = false;
  for (size_t i = 0; i < peaks.size() && firstStep + i < peaks_.size(); ++i) {
    uint16_t& slot = peaks_[firstStep + i];
    const uint16_t value = std::min(peaks[i], kMaxPeak);
    if (slot == value) continue;
    if (slot == kUnknown) ++known_;
    slot = value;
    changed = true;
  }
  if (changed) ++revision_;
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
  for (size_t step = first; step < end; ++step) {
    const uint16_t value = peaks_[step];
    if (value == kUnknown) continue;
    any = true;
    best = std::max(best, value);
  }
  if (any) peak = best;
  return any;
}
