// Layer III polyphase synthesis filterbank: 18 time slots of 32 subband samples to 576 PCM
// samples of one channel, saturated to 16 bits. Not thread-safe per state; any thread.
#pragma once

#include <cstdint>

namespace kestrune::mpa {

struct Mp3SynthesisState {
  float v[1024] = {};
  int offset = 0;
};

// Writes 576 samples to out[0], out[stride], out[2 * stride], ...
void SynthesizeMp3(Mp3SynthesisState& state, const float in[18][32], int16_t* out, int stride);

}  // namespace kestrune::mpa
