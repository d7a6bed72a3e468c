// Draws the sound into the waveform control's picture: the level envelope inside the band (each
// column whose sound is known shows its peak as a bar in the band's colour, symmetric about the
// middle, on the background; a column not known yet keeps the full band) and the playhead (a
// line two columns wide over the full height, in a colour apart from the band's and from the
// selection's shade). Plain C++, into the CDib like the rest of the picture.
#pragma once

#include <cstdint>

#include "ui/CDib.h"

namespace kestrune {

class WaveCtrlModel;

inline constexpr uint32_t kWavePlayheadColour = DibColour(232, 92, 16);

// The band covers rows [bandTop, bandTop + bandHeight); it has been filled already.
void DrawWaveEnvelope(CDib& dib, const WaveCtrlModel& model, int bandTop, int bandHeight);
void DrawWavePlayhead(CDib& dib, const WaveCtrlModel& model);

}  // namespace kestrune
