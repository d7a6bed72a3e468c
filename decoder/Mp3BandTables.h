// Scale-factor band boundaries (in spectral lines) of the nine sampling rates, shared by the
// Layer III stages that work per band. Index: Mp3FrameHeader::rateIndex.
#pragma once

#include <cstdint>

namespace kestrune::mpa {

struct Mp3BandTable {
  uint16_t longBand[23];   // start line of long-block bands 0-21, then 576
  uint16_t shortBand[14];  // start line (within one window) of short-block bands 0-12, then 192
};

extern const Mp3BandTable kMp3BandTables[9];

}  // namespace kestrune::mpa
