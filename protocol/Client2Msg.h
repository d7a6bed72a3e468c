// One queued IClient2 call: the operation (identifier = slot - 1, so 0 to 19) and its
// arguments by value. A text lives in the message's own buffer (at most 256 characters, an
// archive name at most 31); a segment travels by pointer and is deleted if the message is
// recycled before the receiver took it.
// Taken from the pool of Client2MsgEnc on a producing thread, handed through the queue, and
// released once by Dispatch (or by whoever discards it) on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/PoolObject.h"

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

  // Stores a copy of `value` cut to `limit` characters; a null or empty text stays null.
  void SetText(const char* value, size_t limit);
  const char* GetText() const { return text_; }

  // Hands over a segment; the message deletes it when it is never delivered.
  void SetSegment(ILoggerSegment* segment);
  // Takes the segment out; the caller owns it from then on.
  ILoggerSegment* TakeSegment();

  void OnRecycle() override;
  void OnDelete() override;
  const char* GetClassName() const override { return "Client2Msg"; }

  Client2MsgId id = Client2MsgId::kArchiveIndexBegin;
  uint64_t numbers[kMaxNumbers] = {};

 private:
  void DisposeSegment();

  char textBuffer_[kTextLimit + 1] = {};
  const char* text_ = nullptr;
  ILoggerSegment* segment_ = nullptr;
};
