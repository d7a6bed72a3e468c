// The two number encodings of the archive audio file index: five bytes for 32-bit values and
// ten bytes for 64-bit values, seven bits per byte, least significant group first, no
// continuation bit. They read and write through the byte cursors, whose failures stick (a
// number that does not fit the rest of the buffer fails the cursor and reads as zero). Usable
// from any thread.
#pragma once

#include <cstdint>

#include "foundation/ByteReader.h"
#include "foundation/ByteWriter.h"

namespace kestrune {

inline constexpr uint32_t kNumber5Bytes = 5;
inline constexpr uint32_t kNumber10Bytes = 10;

inline void PutNumber5(ByteWriter& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.U8(uint8_t((value >> (7 * i)) & 0x7F));
  out.U8(uint8_t((value >> 28) & 0x0F));
}

// Only the low four bits of the last byte fit into 32 bits; the rest is ignored.
inline uint32_t GetNumber5(ByteReader& in) {
  const std::span<const uint8_t> b = in.Bytes(kNumber5Bytes);
  if (b.empty()) return 0;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(b[size_t(i)] & 0x7F) << (7 * i);
  return value | uint32_t(b[4]) << 28;
}

inline void PutNumber10(ByteWriter& out, uint64_t value) {
  for (int i = 0; i < 9; ++i) out.U8(uint8_t((value >> (7 * i)) & 0x7F));
  out.U8(uint8_t((value >> 63) & 1));
}

inline uint64_t GetNumber10(ByteReader& in) {
  const std::span<const uint8_t> b = in.Bytes(kNumber10Bytes);
  if (b.empty()) return 0;
  uint64_t value = 0;
  for (int i = 0; i < 9; ++i) value |= uint64_t(b[size_t(i)] & 0x7F) << (7 * i);
  return value | uint64_t(b[9] & 1) << 63;
}

// The same on exactly kNumber5Bytes or kNumber10Bytes caller-owned bytes.
inline void PutNumber5(uint8_t* out, uint32_t value) {
  ByteWriter writer(out, kNumber5Bytes);
  PutNumber5(writer, value);
}
inline uint32_t GetNumber5(const uint8_t* in) {
  ByteReader reader(in, kNumber5Bytes);
  return GetNumber5(reader);
}
inline void PutNumber10(uint8_t* out, uint64_t value) {
  ByteWriter writer(out, kNumber10Bytes);
  PutNumber10(writer, value);
}
inline uint64_t GetNumber10(const uint8_t* in) {
  ByteReader reader(in, kNumber10Bytes);
  return GetNumber10(reader);
}

}  // namespace kestrune
