// The two number encodings of the archive audio file index: five bytes for 32-bit values and
// ten bytes for 64-bit values, seven bits per byte, least significant group first, no
// continuation bit. Pure functions on caller-owned bytes; usable from any thread.
#pragma once

#include <cstdint>

inline constexpr uint32_t kNumber5Bytes = 5;
inline constexpr uint32_t kNumber10Bytes = 10;

inline void PutNumber5(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t((value >> (7 * i)) & 0x7F);
  out[4] = uint8_t((value >> 28) & 0x0F);
}

// Only the low four bits of the last byte fit into 32 bits; the rest is ignored.
inline uint32_t GetNumber5(const uint8_t* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(in[i] & 0x7F) << (7 * i);
  return value | uint32_t(in[4]) << 28;
}

inline void PutNumber10(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 9; ++i) out[i] = uint8_t((value >> (7 * i)) & 0x7F);
  out[9] = uint8_t((value >> 63) & 1);
}

inline uint64_t GetNumber10(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 0; i < 9; ++i) value |= uint64_t(in[i] & 0x7F) << (7 * i);
  return value | uint64_t(in[9] & 1) << 63;
}
