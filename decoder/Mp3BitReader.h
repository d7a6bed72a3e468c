// Big-endian bit reader over a byte buffer for the Layer III decoder stages.
// The buffer must have at least kMp3BitReaderPad readable bytes past the last data byte (the
// decoder keeps them zero), so a peek close to the end never reads outside it. Callers bound
// their reads by the bit limits of the stream; reading past the data yields those pad bytes.
// Not thread-safe; one reader per decoding step.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrune::mpa {

inline constexpr size_t kMp3BitReaderPad = 16;

class Mp3BitReader {
 public:
  Mp3BitReader(const uint8_t* data, size_t bitPosition) : data_(data), pos_(bitPosition) {}

  // Up to 32 bits without consuming them.
  uint32_t Peek(unsigned bits) const {
    if (bits == 0) return 0;
    return static_cast<uint32_t>(Window() >> (64 - bits));
  }
  void Skip(unsigned bits) { pos_ += bits; }
  uint32_t Read(unsigned bits) {
    const uint32_t v = Peek(bits);
    pos_ += bits;
    return v;
  }
  size_t Position() const { return pos_; }
  void SetPosition(size_t bitPosition) { pos_ = bitPosition; }

 private:
  // 57 or more valid bits starting at the current position, left-aligned.
  uint64_t Window() const {
    uint64_t v;
    std::memcpy(&v, data_ + (pos_ >> 3), sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v << (pos_ & 7);
  }

  const uint8_t* data_;
  size_t pos_;
};

}  // namespace kestrune::mpa
