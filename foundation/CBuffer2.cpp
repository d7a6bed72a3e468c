#include "foundation/CBuffer2.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kestrune {

CBuffer2::~CBuffer2() { FreeStorage(); }

void CBuffer2::FreeStorage() {
  if (ownsStorage_) delete[] storage_;
  storage_ = nullptr;
}

uint32_t CBuffer2::SetStorage(uint8_t* data, uint32_t capacity, bool owns) {
  if (data == nullptr) capacity = 0;
  uint32_t kept = 0;
  if (storage_ != nullptr) {
    kept = std::min(capacity, length_);
    // The blocks may overlap (a caller shrinking or re-installing its own block).
    if (kept > 0) std::memmove(data, readPos_, kept);
    // Re-installing the current block must not free it.
    if (data != storage_) FreeStorage();
  }
  storage_ = data;
  ownsStorage_ = owns;
  capacity_ = capacity;
  readPos_ = data;
  length_ = kept;
  return capacity;
}

uint32_t CBuffer2::Allocate(uint32_t capacity) {
  // new[0] still gives a distinct block, so the buffer counts as having storage.
  uint8_t* block = new (std::nothrow) uint8_t[capacity];
  if (block == nullptr) return 0;
  return SetStorage(block, capacity, true);
}

uint8_t* CBuffer2::GetWritePointer() {
  if (storage_ == nullptr) return nullptr;
  if (readPos_ != storage_) {
    if (length_ > 0) std::memmove(storage_, readPos_, length_);
    readPos_ = storage_;
  }
  return readPos_ + length_;
}

uint32_t CBuffer2::Commit(uint32_t n) {
  // Normally GetWritePointer has just compacted and the room at the end is GetFreeSpace();
  // a Commit without it (after Consume or Clear) must still not run past the block.
  const uint32_t used = storage_ == nullptr ? 0 : static_cast<uint32_t>(readPos_ - storage_) + length_;
  const uint32_t taken = std::min({n, GetFreeSpace(), capacity_ - used});
  length_ += taken;
  return taken;
}

uint32_t CBuffer2::Peek(void* dst, uint32_t n) const {
  const uint32_t count = std::min(n, length_);
  if (count > 0) std::memcpy(dst, readPos_, count);
  return count;
}

uint32_t CBuffer2::Consume(uint32_t n) {
  const uint32_t count = std::min(n, length_);
  length_ -= count;
  readPos_ = length_ == 0 ? storage_ : readPos_ + count;
  return length_;
}

uint32_t CBuffer2::Read(void* dst, uint32_t n) {
  const uint32_t count = Peek(dst, n);
  if (count > 0) Consume(count);
  return count;
}

}  // namespace kestrune
