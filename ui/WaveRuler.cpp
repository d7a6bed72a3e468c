#include "ui/WaveRuler.h"

#include <cstdio>

#include "ui/WaveCtrlModel.h"

namespace kestrune {

namespace {

constexpr uint32_t kMsPerMinute = 60000;
constexpr uint32_t kMsPerHour = 3600000;
// Minutes between labels, in the order tried; past the table, whole days.
constexpr uint32_t kSpacings[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720};

}  // namespace

std::string WaveRulerText(uint32_t offsetMs, bool withHours) {
  const uint32_t seconds = offsetMs / 1000;
  char text[24];
  if (withHours) {
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
  }
  return text;
}

std::vector<WaveRulerLabel> WaveRulerLabels(const WaveCtrlModel& model, int labelWidth) {
  std::vector<WaveRulerLabel> labels;
  const uint32_t duration = model.Duration();
  const int width = model.Width();
  const uint32_t minutes = duration / kMsPerMinute;
  if (minutes == 0 || width <= 0) return labels;
  // The spacing whose labels do not touch: n minutes span width x n x 60000 / duration pixels.
  uint64_t every = 1440;
  for (uint32_t n : kSpacings) {
    if (uint64_t(width) * n * kMsPerMinute >= uint64_t(labelWidth) * duration) {
      every = n;
      break;
    }
  }
  while (uint64_t(width) * every * kMsPerMinute < uint64_t(labelWidth) * duration) every += 1440;
  // The ticks' places as the control draws them: the first minute tick stands at the seconds
  // field of the start time.
  const uint64_t s = uint64_t(LocalSecondsField(model.StartTime()));
  const bool withHours = duration >= kMsPerHour;
  for (uint64_t k = 0; k < minutes; k += every) {
    const uint64_t offsetMs = (s + 60 * k) * 1000;
    const auto x = static_cast<int>(uint64_t(width) * offsetMs / duration);
    if (x + labelWidth > width) break;
    labels.push_back({x, WaveRulerText(static_cast<uint32_t>(offsetMs), withHours)});
  }
  return labels;
}

}  // namespace kestrune
