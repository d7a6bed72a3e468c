/*
 * Buffers message bytes in pending_ and sends them to the target as one block. Write only appends,
 * Unlock and EndBatch decide when to Flush, and depth_ counts nested batches. A failed send sets
 * failed_, after which Write, Unlock and Flush return false.
 */
#include "tools/sim/SimBatchDevice.h"

namespace kestrune {

bool SimBatchDevice::Write(const void* buffer, uint32_t length) {
  if (failed_) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  pending_.insert(pending_.end(), bytes, bytes + length);
  return true;
}

bool SimBatchDevice::Unlock() {
  if (failed_) return false;
  return depth_ > 0 && pending_.size() < kBlockBytes ? true : Flush();
}

bool SimBatchDevice::EndBatch() {
  if (depth_ > 0) --depth_;
  return depth_ > 0 || Flush();
}

bool SimBatchDevice::Flush() {
  if (failed_) return false;
  if (pending_.empty()) return true;
  // Outside the target's lock: sent at once as one block.
  failed_ = !target_.Write(pending_.data(), static_cast<uint32_t>(pending_.size()));
  pending_.clear();
  return !failed_;
}

}  // namespace kestrune
