// Writes fixed-size numbers and runs of bytes into a buffer that the caller owns, in one byte
// order (little-endian unless told otherwise); the counterpart of ByteReader.
//
// Failures stick: a write that does not fit in the rest of the buffer writes nothing, leaves
// the position where it was and fails the writer, and every later write fails the same way. A
// run of writes is checked once, at its end, with Ok().
//
// A writer is a cursor for one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "foundation/ByteReader.h"

namespace kestrune {

class ByteWriter {
 public:
  ByteWriter(void* data, size_t size, ByteOrder order = ByteOrder::kLittle)
      : data_(static_cast<uint8_t*>(data)), size_(data == nullptr ? 0 : size), order_(order) {}
  explicit ByteWriter(std::span<uint8_t> bytes, ByteOrder order = ByteOrder::kLittle)
      : ByteWriter(bytes.data(), bytes.size(), order) {}

  void U8(uint8_t value) { Number(value, 1); }
  void U16(uint16_t value) { Number(value, 2); }
  void U32(uint32_t value) { Number(value, 4); }
  void U64(uint64_t value) { Number(value, 8); }

  void Bytes(const void* data, size_t count) {
    if (uint8_t* out = Take(count); out != nullptr && count > 0) std::memcpy(out, data, count);
  }
  void Bytes(std::span<const uint8_t> bytes) { Bytes(bytes.data(), bytes.size()); }

  void Zeros(size_t count) {
    if (uint8_t* out = Take(count); out != nullptr && count > 0) std::memset(out, 0, count);
  }

  // A text field of `count` bytes: `text`, then zeros. A text longer than the field fails.
  void Text(std::string_view text, size_t count) {
    if (text.size() > count) {
      Fail();
      return;
    }
    Bytes(text.data(), text.size());
    Zeros(count - text.size());
  }

  [[nodiscard]] bool Ok() const { return !failed_; }
  size_t Position() const { return position_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - position_; }

 private:
  uint8_t* Take(size_t count) {
    if (failed_ || count > size_ - position_) {
      Fail();
      return nullptr;
    }
    position_ += count;
    return data_ + position_ - count;
  }

  void Fail() { failed_ = true; }

  void Number(uint64_t value, size_t bytes) {
    uint8_t* out = Take(bytes);
    if (out == nullptr) return;
    for (size_t i = 0; i < bytes; ++i) {
      const size_t at = order_ == ByteOrder::kLittle ? i : bytes - 1 - i;
      out[at] = static_cast<uint8_t>(value >> (8 * i));
    }
  }

  uint8_t* data_;
  size_t size_;
  ByteOrder order_;
  size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace kestrune
