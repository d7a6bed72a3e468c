#include "ui/WaveCtrlPainter.h"

#include "ui/WaveCtrlModel.h"
#include "ui/WaveSoundPainter.h"

namespace kestrune {

void DrawWaveCtrl(CDib& dib, const WaveCtrlModel& model, bool enabled) {
  const int w = dib.Width();
  const int h = dib.Height();
  if (w <= 0 || h <= 0) {
    return;
  }
  const int half = h / 2;
  dib.FillRect(0, 0, w, h, kWaveBackgroundColour);
  if (!enabled) {
    dib.BlendRect(0, 0, w, h, kWaveOverlayColour, kWaveDisabledVeil);
    return;
  }
  const int band = half - (half * 20) / 100;
  if (model.RangeStart() == model.RangeEnd()) {
    // An entry without length has no time to stand for: the band's outline, empty.
    dib.FillRect(0, half - band, w, 1, kWaveBandColour);
    dib.FillRect(0, half + band - 1, w, 1, kWaveBandColour);
    dib.FillRect(0, half - band, 1, 2 * band, kWaveBandColour);
    dib.FillRect(w - 1, half - band, 1, 2 * band, kWaveBandColour);
  } else {
    dib.FillRect(0, half - band, w, 2 * band, kWaveBandColour);
    DrawWaveEnvelope(dib, model, half - band, 2 * band);
  }

  int last = -1;
  for (int x : model.MinuteTicks()) {
    // Long entries put many minutes on one pixel; one line is enough.
    if (x == last || x >= w) {
      continue;
    }
    last = x;
    dib.DrawLine(x, half - band, x, half + band, kWaveBackgroundColour);
  }

  if (model.HasSelection()) {
    const int left = model.SelectionLeft();
    dib.BlendRect(left, 0, model.SelectionRight() - left, h, kWaveOverlayColour,
                  kWaveSelectionShade);
  }
  DrawWavePlayhead(dib, model);
}

}  // namespace kestrune
