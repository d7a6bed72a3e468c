/*
 * Manages what a pooled Client2Msg owns: its copied text, one handed-over segment, and an item
 * batch shared between a producer and the receiver. Ownership moves out through TakeSegment and
 * TakeBatchSegment, and whatever is still held when the message is recycled or deleted is deleted
 * then.
 */
#include "protocol/Client2Msg.h"

#include <cstring>

#include "segments/ILoggerSegment.h"

namespace kestrune {

void Client2Msg::SetText(const char* value, size_t limit) {
  if (value == nullptr || value[0] == '\0') {
    text_ = nullptr;
    return;
  }
  // Clamping keeps the copy plus terminator inside the 257-byte buffer; a 40-character name with
  // limit 31 keeps 31.
  if (limit > kTextLimit) limit = kTextLimit;
  const size_t length = strnlen(value, limit);
  std::memcpy(textBuffer_, value, length);
  textBuffer_[length] = '\0';
  text_ = textBuffer_;
}

void Client2Msg::SetSegment(ILoggerSegment* segment) {
  DisposeSegment();
  segment_ = segment;
}

ILoggerSegment* Client2Msg::TakeSegment() {
  ILoggerSegment* segment = segment_;
  segment_ = nullptr;
  return segment;
}

void Client2Msg::DisposeSegment() {
  delete TakeSegment();
}

void Client2Msg::OpenBatch(ILoggerSegment* segment) {
  std::lock_guard hold(batchLock_);
  batch_[0] = segment;
  batchCount_ = 1;
  sealed_ = false;
}

bool Client2Msg::AddToBatch(ILoggerSegment* segment) {
  std::lock_guard hold(batchLock_);
  // Sealed, or at 512 entries, the segment stays with the caller, who then starts a new message.
  if (sealed_ || batchCount_ >= kBatchLimit) return false;
  batch_[batchCount_++] = segment;
  return true;
}

uint32_t Client2Msg::SealBatch() {
  std::lock_guard hold(batchLock_);
  sealed_ = true;
  return batchCount_;
}

ILoggerSegment* Client2Msg::TakeBatchSegment(uint32_t i) {
  if (i >= batchCount_) return nullptr;
  ILoggerSegment* segment = batch_[i];
  batch_[i] = nullptr;
  return segment;
}

void Client2Msg::DisposeBatch() {
  // Sealing first stops a producer still pointing here from adding while the rest is deleted;
  // slots already taken are null, and deleting them does nothing.
  const uint32_t count = SealBatch();
  for (uint32_t i = 0; i < count; ++i) delete TakeBatchSegment(i);
  batchCount_ = 0;
}

void Client2Msg::OnRecycle() {
  DisposeSegment();
  DisposeBatch();
  text_ = nullptr;
  id = Client2MsgId::kArchiveIndexBegin;
}

void Client2Msg::OnDelete() {
  DisposeSegment();
  DisposeBatch();
}

}  // namespace kestrune
