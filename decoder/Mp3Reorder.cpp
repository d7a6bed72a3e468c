/*
 * Rearranges the short-block part of xr from (band, window, line) order into (band, line, window)
 * order through a temporary buffer. The long part of a mixed block is left untouched.
 */
#include "decoder/Mp3Reorder.h"

#include <algorithm>

#include "decoder/Mp3Requantize.h"

namespace kestrune::mpa {

void ReorderMp3ShortBlocks(const Mp3GranuleChannel& g, const Mp3BandTable& bands, float xr[576]) {
  const int shortStart = Mp3ShortStart(g);
  if (shortStart >= 576) return;
  float tmp[576];
  const int firstBand = shortStart == 0 ? 0 : 3;
  const int base = bands.shortBand[firstBand] * 3;
  int src = base;
  for (int b = firstBand; b < 13; ++b) {
    const int start = bands.shortBand[b];
    const int width = bands.shortBand[b + 1] - start;
    for (int w = 0; w < 3; ++w) {
      for (int j = 0; j < width; ++j) tmp[(start + j) * 3 + w] = xr[src++];
    }
  }
  std::copy(tmp + base, tmp + 576, xr + base);
}

}  // namespace kestrune::mpa
