// Test support: the frequency of one channel of interleaved stereo PCM, counted by its rising
// zero crossings, to tell that a stretched tone kept its pitch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audiotest {

// Channel `channel` over frames [from, to); 0 when it crosses zero fewer than twice.
inline double ChannelFrequency(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to, unsigned rate) {
  size_t first = 0;
  size_t last = 0;
  int crossings = 0;
  for (size_t f = from + 1; f < to; ++f) {
    if (stereo[2 * (f - 1) + channel] < 0 && stereo[2 * f + channel] >= 0) {
      if (crossings++ == 0) first = f;
      last = f;
    }
  }
  return crossings < 2 ? 0 : double(crossings - 1) * rate / double(last - first);
}

}  // namespace audiotest
