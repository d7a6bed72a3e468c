#include "ui/WaveSoundPainter.h"

#include <algorithm>

#include "segments/LevelEnvelope.h"
#include "ui/WaveCtrlModel.h"
#include "ui/WaveCtrlPainter.h"

void DrawWaveEnvelope(CDib& dib, const WaveCtrlModel& model, int bandTop, int bandHeight) {
  if (model.Envelope() == nullptr || bandHeight <= 0) return;
  const int w = std::min(dib.Width(), model.Width());
  const int halfBand = bandHeight / 2;
  const int middle = bandTop + halfBand;
  for (int x = 0; x < w; ++x) {
    uint16_t peak = 0;
    if (!model.ColumnPeak(x, peak)) continue;
    // At least one row on either side of the middle: a known silence shows as a thin line,
    // apart from a stretch not measured yet.
    const int reach = std::max(1, (peak * halfBand + LevelEnvelope::kMaxPeak / 2) / LevelEnvelope::kMaxPeak);
    dib.FillRect(x, bandTop, 1, bandHeight, kWaveBackgroundColour);
    dib.FillRect(x, middle - reach, 1, 2 * reach, kWaveBandColour);
  }
}

void DrawWavePlayhead(CDib& dib, const WaveCtrlModel& model) {
  const std::optional<int> x = model.PlayheadX();
  if (x) dib.FillRect(*x, 0, 2, dib.Height(), kWavePlayheadColour);
}
