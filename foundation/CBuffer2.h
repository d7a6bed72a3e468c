// A byte FIFO laid over one block of storage. The block can be swapped for a larger or smaller
// one while keeping the held bytes; readers work in place (GetReadPointer/Peek/Consume) and
// writers append through GetWritePointer + Commit. Bytes move only when GetWritePointer needs
// the room at the end of the block, so reader pointers stay valid until the next write.
//
// Not thread-safe: one thread owns a buffer. No operation throws; counts report what was done.
#pragma once

#include <cstdint>

namespace kestrune {

class CBuffer2 {
 public:
  CBuffer2() = default;
  virtual ~CBuffer2();
  CBuffer2(const CBuffer2&) = delete;
  CBuffer2& operator=(const CBuffer2&) = delete;

  // Installs `data` (`capacity` bytes) as the block, keeping the first min(capacity, length)
  // held bytes, and frees the old block when it was owned. A null block counts as capacity 0.
  // With `owns` the buffer frees the block (allocated with new[]) when done. Returns capacity.
  uint32_t SetStorage(uint8_t* data, uint32_t capacity, bool owns);
  // SetStorage with a new owned block of `capacity` bytes. Returns the capacity, or 0 (nothing
  // changed) when the block cannot be allocated.
  uint32_t Allocate(uint32_t capacity);

  [[nodiscard]] uint32_t GetLength() const { return length_; }
  [[nodiscard]] uint8_t* GetReadPointer() const { return readPos_; }
  [[nodiscard]] uint32_t GetFreeSpace() const { return capacity_ - length_; }
  [[nodiscard]] uint32_t GetCapacity() const { return capacity_; }

  // Where the next bytes go (GetFreeSpace() of them at most), after moving the held bytes to
  // the start of the block; null without storage.
  [[nodiscard]] uint8_t* GetWritePointer();
  // Adds min(n, GetFreeSpace()) written bytes to the content; returns that count.
  uint32_t Commit(uint32_t n);
  // Copies min(n, length) bytes to dst without consuming them; returns the count.
  uint32_t Peek(void* dst, uint32_t n) const;
  // Drops min(n, length) bytes from the front; returns the new length.
  uint32_t Consume(uint32_t n);
  // Peek then Consume of what was copied; returns the count.
  uint32_t Read(void* dst, uint32_t n);
  // Forgets the content; the read position moves back on the next GetWritePointer.
  void Clear() { length_ = 0; }

 private:
  void FreeStorage();

  uint8_t* storage_ = nullptr;
  bool ownsStorage_ = true;
  uint32_t capacity_ = 0;
  uint8_t* readPos_ = nullptr;
  uint32_t length_ = 0;
};

}  // namespace kestrune
