// The magnitude of a 16-bit sample on the 0-32767 scale of the level displays: -32768 has no
// positive twin in 16 bits and reads as full scale.
#pragma once

#include <cstdint>

namespace kestrune {

inline uint16_t SampleMagnitude(int16_t sample) {
  return sample == -32768 ? 32767 : static_cast<uint16_t>(sample < 0 ? -sample : sample);
}

}  // namespace kestrune
