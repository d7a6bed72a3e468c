// The client's request encoder: each IServer call becomes one message on the connection.
// Requests fail (false) when a write fails or a text is longer than its field allows; an
// over-long text is refused before anything is written.
// Any thread: the device's write lock keeps each message whole and the keystream in order.
#pragma once

#include "protocol/IServer.h"
#include "protocol/IWriteDevice.h"
#include "protocol/WireScrambler.h"

namespace kestrune {

class ServerEnc : public IServer {
 public:
  explicit ServerEnc(IWriteDevice& device) : device_(device) {}

  bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) override;
  bool AttachToArchive(const char* archiveName) override;
  bool Connect(const char* user, const char* passwordDigest) override;
  bool Pong() override;
  bool AudioRequest(int64_t startTicks, uint32_t offsetMs, uint32_t lengthMs) override;
  bool IndexRequest(int64_t firstTicks, int64_t lastTicks) override;
  bool ArchiveListRequest(uint32_t value) override;

  // Seeded with the handshake's encoder seed before the first request of a connection.
  WireScrambler& Scrambler() { return scrambler_; }
  IWriteDevice& Device() { return device_; }

 private:
  IWriteDevice& device_;
  WireScrambler scrambler_;
};

}  // namespace kestrune
