// Small helpers shared by the archive file tests: byte patterns standing in for MP3 data and
// start times in the packed form and in ticks. Files and scratch folders come from tests/support.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/AbsoluteTime.h"
#include "foundation/RelativeTime.h"

using namespace kestrune;

namespace ap3test {

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
  return bytes;
}

// 2025-01-DAY HOUR:05:09, standard time, in the packed form.
inline uint64_t PackedTime(int day, int hour) {
  return (((((uint64_t(2025) * 256 + 1) * 256 + uint64_t(day)) * 256 + uint64_t(hour)) * 256 + 5) *
              256 +
          9) *
         256;
}

inline int64_t TicksOf(uint64_t packed) {
  AbsoluteTime t;
  (void)t.SetPacked(packed);
  return t.GetTicks();
}

// What a segment start of `ticks` reads as in the packed form, with this machine's zone rules.
inline uint64_t PackedOfTicks(int64_t ticks) {
  RelativeTime t;
  (void)t.SetTicks(ticks);
  return t.GetPacked();
}

}  // namespace ap3test
