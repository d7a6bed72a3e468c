#include "audio/SoundActivity.h"

#include <cmath>

namespace kestrune {

uint16_t SilenceThresholdMagnitude(double dbfs) {
  if (dbfs >= 0) return 32767;
  return static_cast<uint16_t>(std::lround(32767.0 * std::pow(10.0, dbfs / 20.0)));
}

void SoundActivity::Add(uint32_t offsetMs, uint32_t lengthMs, uint16_t peak) {
  if (IsQuiet(peak)) return;
  const uint32_t end = offsetMs + lengthMs;
  if (open_ && offsetMs - stretch_.toMs < minGapMs_) {
    stretch_.toMs = end;
    return;
  }
  if (open_) sink_(stretch_);
  stretch_ = {offsetMs, end};
  open_ = true;
}

void SoundActivity::End() {
  if (open_) sink_(stretch_);
  open_ = false;
}

std::vector<SoundStretch> FindSoundStretches(const std::vector<uint16_t>& peaks, uint32_t stepMs, uint16_t threshold,
                                             uint32_t minGapMs) {
  std::vector<SoundStretch> stretches;
  SoundActivity activity(threshold, minGapMs, [&](const SoundStretch& s) { stretches.push_back(s); });
  for (size_t i = 0; i < peaks.size(); ++i) activity.Add(static_cast<uint32_t>(i * stepMs), stepMs, peaks[i]);
  activity.End();
  return stretches;
}

}  // namespace kestrune
