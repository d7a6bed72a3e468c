// Reads fixed-size numbers and runs of bytes from a buffer that the caller owns and keeps alive
// while the reader is used, in one byte order (little-endian unless told otherwise).
//
// Failures stick: a read that would pass the end of the buffer returns zero (or an empty run),
// leaves the position where it was and fails the reader, and every later read fails the same
// way. A run of reads is therefore checked once, at its end, with Ok(); FailedAt() says where the
// first failed read began, for messages such as "truncated index at byte 1234".
//
// A reader is a cursor for one thread; copies are independent cursors over the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace kestrune {

enum class ByteOrder { kLittle, kBig };

class ByteReader {
 public:
  ByteReader(const void* data, size_t size, ByteOrder order = ByteOrder::kLittle)
      : data_(static_cast<const uint8_t*>(data)), size_(data == nullptr ? 0 : size), order_(order) {}
  explicit ByteReader(std::span<const uint8_t> bytes, ByteOrder order = ByteOrder::kLittle)
      : ByteReader(bytes.data(), bytes.size(), order) {}

  uint8_t U8() { return static_cast<uint8_t>(Number(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Number(4)); }
  uint64_t U64() { return Number(8); }

  // The next `count` bytes, as a view into the buffer; empty when they are not all there.
  std::span<const uint8_t> Bytes(size_t count) {
    if (!Take(count)) return {};
    return {data_ + position_ - count, count};
  }

  // Copies the next `count` bytes to `out`; when they are not all there, `out` is left as it was.
  void CopyTo(void* out, size_t count) {
    const std::span<const uint8_t> bytes = Bytes(count);
    if (!bytes.empty()) std::memcpy(out, bytes.data(), count);
  }

  // A text field of `count` bytes: its bytes up to the first NUL (all of them without one).
  std::string_view Text(size_t count) {
    const std::span<const uint8_t> bytes = Bytes(count);
    const char* text = reinterpret_cast<const char*>(bytes.data());
    return {text, bytes.empty() ? 0 : strnlen(text, count)};
  }

  void Skip(size_t count) { (void)Take(count); }

  // Moves to `position` (at most Size()); past the end it fails like a read.
  void Seek(size_t position) {
    if (failed_) return;
    if (position > size_) {
      Fail();
      return;
    }
    position_ = position;
  }

  [[nodiscard]] bool Ok() const { return !failed_; }
  size_t Position() const { return position_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - position_; }
  // Where the first failed read began; meaningful once Ok() is false.
  size_t FailedAt() const { return failedAt_; }

 private:
  bool Take(size_t count) {
    if (failed_ || count > size_ - position_) {
      Fail();
      return false;
    }
    position_ += count;
    return true;
  }

  void Fail() {
    if (!failed_) failedAt_ = position_;
    failed_ = true;
  }

  uint64_t Number(size_t bytes) {
    if (!Take(bytes)) return 0;
    const uint8_t* p = data_ + position_ - bytes;
    uint64_t value = 0;
    if (order_ == ByteOrder::kLittle) {
      for (size_t i = bytes; i-- > 0;) value = value << 8 | p[i];
    } else {
      for (size_t i = 0; i < bytes; ++i) value = value << 8 | p[i];
    }
    return value;
  }

  const uint8_t* data_;
  size_t size_;
  ByteOrder order_;
  size_t position_ = 0;
  size_t failedAt_ = 0;
  bool failed_ = false;
};

}  // namespace kestrune
