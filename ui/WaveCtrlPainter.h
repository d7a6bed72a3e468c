// Draws the waveform control's picture into its back buffer: a white background, a band of
// 80 % of the height across the middle (only its outline for a range of no length; showing the
// level envelope where it is known, WaveSoundPainter), a white tick line for every minute (see
// WaveCtrlModel::MinuteTicks), the selection darkened over the full height, and the playhead
// while playing. A disabled control shows only the background under a light
// veil. Plain C++; the window copies the buffer to the screen afterwards.
#pragma once

#include <cstdint>

#include "ui/CDib.h"

namespace kestrune {

class WaveCtrlModel;

inline constexpr uint32_t kWaveBackgroundColour = DibColour(255, 255, 255);
inline constexpr uint32_t kWaveOverlayColour = DibColour(0, 0, 0);
inline constexpr uint32_t kWaveBandColour = DibColour(101, 133, 200);
// Weights in 256ths toward the overlay colour.
inline constexpr int kWaveDisabledVeil = 30;
inline constexpr int kWaveSelectionShade = 120;

// Covers every pixel of `dib` (the client size). Draws nothing when the buffer is missing.
void DrawWaveCtrl(CDib& dib, const WaveCtrlModel& model, bool enabled);

}  // namespace kestrune
