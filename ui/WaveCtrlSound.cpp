// The waveform control model's picture of the sound: the level envelope per pixel column and
// the playhead.
#include <algorithm>
#include <cmath>

#include "ui/WaveCtrlModel.h"

namespace kestrune {

void WaveCtrlModel::SetEnvelope(std::shared_ptr<const LevelEnvelope> envelope, uint32_t segmentOffsetMs) {
  envelope_ = std::move(envelope);
  envelopeOffsetMs_ = segmentOffsetMs;
}

bool WaveCtrlModel::ColumnPeak(int x, uint16_t& peak) const {
  if (!envelope_ || Degenerate() || x < 0 || x >= width_) return false;
  // The column covers the values from its left edge to the next one's.
  const double from = std::floor(x * scale_) + rangeStart_ + envelopeOffsetMs_;
  const double to = std::ceil((x + 1) * scale_) + rangeStart_ + envelopeOffsetMs_;
  if (from >= 4294967295.0) return false;
  return envelope_->PeakOver(static_cast<uint32_t>(from), static_cast<uint32_t>(std::min(to, 4294967295.0)), peak);
}

bool WaveCtrlModel::SetPlayhead(std::optional<uint32_t> value) {
  const std::optional<int> before = PlayheadX();
  playhead_ = value;
  return PlayheadX() != before;
}

std::optional<int> WaveCtrlModel::PlayheadX() const {
  if (!playhead_ || width_ <= 0) return std::nullopt;
  // Two columns wide: the last place that still shows both is one left of the right edge.
  return std::clamp(ValueToPixel(*playhead_), 0, std::max(width_ - 2, 0));
}

}  // namespace kestrune
