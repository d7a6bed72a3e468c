// Layer III hybrid synthesis: inverse MDCT of each subband with its block's window, overlap-add
// with the previous granule, and frequency inversion of the odd subbands.
// Not thread-safe per state; any thread.
#pragma once

#include "decoder/Mp3SideInfo.h"

namespace kestrune::mpa {

struct Mp3OverlapState {
  float overlap[32][18] = {};
};

// Transforms the subbands of xr into 18 time slots of 32 subband samples (out[slot][subband]).
// Subbands from sbLimit on are known to be zero: they only release their overlap.
void HybridMp3(const Mp3GranuleChannel& g, const float xr[576], int sbLimit, Mp3OverlapState& state,
               float out[18][32]);

}  // namespace kestrune::mpa
