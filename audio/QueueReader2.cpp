#include "audio/QueueReader2.h"

#include <algorithm>
#include <cstring>

namespace kestrune {

bool QueueReader2::Open() {
  Close();
  // A write still under way on the closed pipe returns at its next step; waiting for it keeps
  // its block out of the fresh queues.
  std::lock_guard writing(writeMutex_);
  full_.Clear();
  free_.Clear();
  (void)full_.Open();
  (void)free_.Open();
  for (DataBlock& block : blocks_) (void)free_.Put(&block);
  reading_ = nullptr;
  readPos_ = 0;
  open_.store(true, std::memory_order_release);
  return true;
}

void QueueReader2::Close() {
  if (!open_.exchange(false, std::memory_order_acq_rel)) return;
  full_.Close();
  free_.Close();
}

bool QueueReader2::Write(const void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::lock_guard writing(writeMutex_);
  while (size > 0) {
    DataBlock* block = nullptr;
    if (!free_.Get(block)) return false;
    const uint32_t n = std::min(size, kBlockBytes);
    std::memcpy(block->data, bytes, n);
    block->count = n;
    if (!full_.Put(block)) return false;
    bytes += n;
    size -= n;
  }
  return true;
}

uint32_t QueueReader2::Read(void* buffer, uint32_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t delivered = 0;
  while (delivered < size) {
    if (reading_ == nullptr) {
      if (!full_.Get(reading_)) {
        reading_ = nullptr;
        break;
      }
      readPos_ = 0;
    }
    const uint32_t n = std::min(size - delivered, reading_->count - readPos_);
    std::memcpy(out + delivered, reading_->data + readPos_, n);
    delivered += n;
    readPos_ += n;
    if (readPos_ >= reading_->count) {
      // A closed free queue refuses the block; Open gathers all eight again anyway.
      (void)free_.Put(reading_);
      reading_ = nullptr;
    }
  }
  return delivered;
}

}  // namespace kestrune
