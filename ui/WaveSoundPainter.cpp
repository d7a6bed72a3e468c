#include "ui/WaveSoundPainter.h"

#include <algorithm>
#include <vector>

#include "segments/LevelEnvelope.h"
#include "ui/WaveCtrlModel.h"
#include "ui/WaveCtrlPainter.h"

namespace kestrune {

void DrawWaveEnvelope(CDib& dib, const WaveCtrlModel& model, int bandTop, int bandHeight) {
  if (model.Envelope() == nullptr || bandHeight <= 0 || dib.Bits() == nullptr) return;
  const int w = std::min(dib.Width(), model.Width());
  const int top = std::max(bandTop, 0);
  const int bottom = std::min(bandTop + bandHeight, dib.Height());
  const int halfBand = bandHeight / 2;
  const int middle = bandTop + halfBand;
  // How far each column's bar reaches either side of the middle; 0 where nothing is known
  // (the band stays as it was drawn). At least one row: a known silence shows as a thin line,
  // apart from a stretch not measured yet.
  std::vector<int> reach(static_cast<size_t>(std::max(w, 0)), 0);
  bool any = false;
  for (int x = 0; x < w; ++x) {
    uint16_t peak = 0;
    if (!model.ColumnPeak(x, peak)) continue;
    reach[x] = std::max(1, (peak * halfBand + LevelEnvelope::kMaxPeak / 2) / LevelEnvelope::kMaxPeak);
    any = true;
  }
  if (!any) return;
  // Row by row: the buffer is written in the order it lies in memory.
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = dib.Bits() + static_cast<size_t>(y) * dib.Width();
    // Rows [middle - reach, middle + reach) are inside the bar.
    const int distance = y < middle ? middle - y : y - middle + 1;
    for (int x = 0; x < w; ++x) {
      if (reach[x] != 0) row[x] = distance <= reach[x] ? kWaveBandColour : kWaveBackgroundColour;
    }
  }
}

void DrawWavePlayhead(CDib& dib, const WaveCtrlModel& model) {
  const std::optional<int> x = model.PlayheadX();
  if (x) dib.FillRect(*x, 0, 2, dib.Height(), kWavePlayheadColour);
}

}  // namespace kestrune
