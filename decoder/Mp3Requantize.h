// Layer III requantisation: spectral values to frequency lines, xr = sign(is) * |is|^(4/3) *
// 2^(gain / 4). Short blocks stay in the transmitted order (band, window, line).
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "decoder/Mp3BandTables.h"
#include "decoder/Mp3ScaleFactors.h"
#include "decoder/Mp3SideInfo.h"

namespace kestrune::mpa {

// Requantises the first count values of is into xr and zeroes xr from count to 576.
void RequantizeMp3(const int32_t is[576], int count, const Mp3GranuleChannel& g,
                   const Mp3ScaleFactors& sf, const Mp3BandTable& bands, float xr[576]);

// First line of the short-block part: 0 for short blocks, 36 for mixed blocks.
inline int Mp3ShortStart(const Mp3GranuleChannel& g) {
  return g.blockType != 2 ? 576 : (g.mixedBlock ? 36 : 0);
}

}  // namespace kestrune::mpa
