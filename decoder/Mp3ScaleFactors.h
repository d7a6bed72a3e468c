// Layer III scale factors: MPEG-1 (with scale-factor reuse between granules) and the low-rate
// versions (with the intensity-stereo layout of the right channel). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/Mp3BitReader.h"
#include "decoder/Mp3FrameHeader.h"
#include "decoder/Mp3SideInfo.h"

namespace kestrune::mpa {

struct Mp3ScaleFactors {
  uint8_t longSf[22] = {};      // bands 0-21 (21 is never sent and stays 0)
  uint8_t shortSf[13][3] = {};  // bands 0-12, per window (12 is never sent and stays 0)
  // Intensity positions that mean "no intensity stereo" in the low-rate versions: the largest
  // value each band's field can hold. MPEG-1 uses 7 for every band.
  uint8_t longIllegal[22] = {};
  uint8_t shortIllegal[13] = {};
};

// Reads the scale factors of one granule and channel. For MPEG-1 granule 1, bands whose scfsi bit
// is set keep the values already in sf (those of granule 0). intensityRight: the low-rate layout
// of the right channel in an intensity-stereo frame. Reads stop at endBit; missing bits read as 0.
void ReadMp3ScaleFactors(Mp3BitReader& br, size_t endBit, const Mp3FrameHeader& h,
                         Mp3GranuleChannel& g, const uint8_t scfsi[4], int gr, bool intensityRight,
                         Mp3ScaleFactors& sf);

}  // namespace kestrune::mpa
