// One queued IClient2 call: the operation (identifier = slot - 1, so 0 to 19) and its
// arguments by value. A text lives in the message's own buffer (at most 256 characters, an
// archive name at most 31); a segment travels by pointer and is deleted if the message is
// recycled before the receiver took it.
// ArchiveIndexItem messages carry a batch of up to kBatchLimit segments, one call each: a year's
// index is half a million items, and a hand-over per item cost more than the items themselves.
// The producer may keep adding to a batch that is already queued until the receiver seals it
// as it takes it, so a receiver that keeps up gets small batches at once and one that falls
// behind gets what piled up in one go.
// Taken from the pool of Client2MsgEnc on a producing thread, handed through the queue, and
// released once by Dispatch (or by whoever discards it) on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "foundation/PoolObject.h"

namespace kestrune {

class ILoggerSegment;

// The queued calls by name: the IClient2 slot minus 1.
enum class Client2MsgId : uint32_t {
  kArchiveIndexBegin = 0,
  kArchiveIndexEnd = 1,
  kArchiveIndexItem = 2,
  kArchiveIndexNewItem = 3,
  kArchiveListBegin = 4,
  kArchiveListEnd = 5,
  kArchiveListItem = 6,
  kArchiveStatus = 7,
  kArchiveStatusError = 8,
  kAttachToArchiveResult = 9,
  kAudioBegin = 10,
  kAudioEnd = 11,
  kAudioError = 12,
  kConnectResult = 13,
  kOnConnect = 14,
  kOnConnectFailed = 15,
  kOnConnectInit = 16,
  kOnConnectionLost = 17,
  kOnConnectionRefused = 18,
  kServerVersionResult = 19,
};

class Client2Msg : public PoolObject {
 public:
  static constexpr size_t kTextLimit = 256;
  static constexpr size_t kArchiveNameLimit = 31;
  static constexpr size_t kMaxNumbers = 8;
  static constexpr uint32_t kBatchLimit = 512;

  // Stores a copy of `value` cut to `limit` characters; a null or empty text stays null.
  void SetText(const char* value, size_t limit);
  const char* GetText() const { return text_; }

  // Hands over a segment; the message deletes it when it is never delivered.
  void SetSegment(ILoggerSegment* segment);
  // Takes the segment out; the caller owns it from then on.
  ILoggerSegment* TakeSegment();

  // Starts a batch holding `segment` (owned from now on), open to additions.
  void OpenBatch(ILoggerSegment* segment);
  // Adds `segment` (owned from now on) to the open batch; false, the segment left with the
  // caller, once the batch is sealed or full. Any thread.
  [[nodiscard]] bool AddToBatch(ILoggerSegment* segment);
  // Closes the batch to additions; the number of segments it holds. Any thread.
  uint32_t SealBatch();
  // Takes segment `i` of a sealed batch out; the caller owns it from then on.
  ILoggerSegment* TakeBatchSegment(uint32_t i);

  void OnRecycle() override;
  void OnDelete() override;
  const char* GetClassName() const override { return "Client2Msg"; }

  Client2MsgId id = Client2MsgId::kArchiveIndexBegin;
  uint64_t numbers[kMaxNumbers] = {};

 private:
  void DisposeSegment();
  void DisposeBatch();

  char textBuffer_[kTextLimit + 1] = {};
  const char* text_ = nullptr;
  ILoggerSegment* segment_ = nullptr;
  // Guards the batch between its producer and the receiver that seals it.
  std::mutex batchLock_;
  // A message that never held a batch counts as sealed: a producer that still points at it
  // after it went round the pool must not add to another call.
  bool sealed_ = true;
  uint32_t batchCount_ = 0;
  ILoggerSegment* batch_[kBatchLimit] = {};
};

}  // namespace kestrune
