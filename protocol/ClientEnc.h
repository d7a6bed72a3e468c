// The server side's message encoder: each IClient call becomes one server message on the
// connection (the logger server simulator and tests speak through it). Calls fail (false)
// when a write fails or a text or byte array is longer than its field allows; over-long
// values are refused before anything is written.
// Every typed call ends in SendMessage, the one place where a server that bends its own
// traffic (fault injection) steps in.
// Any thread: the device's write lock keeps each message whole and the keystream in order.
#pragma once

#include <initializer_list>

#include "protocol/IClient.h"
#include "protocol/IWriteDevice.h"
#include "protocol/MessageCodec.h"
#include "protocol/WireScrambler.h"

namespace kestrune {

class ClientEnc : public IClient {
 public:
  explicit ClientEnc(IWriteDevice& device) : device_(device) {}

  bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) override;
  bool ArchiveIndexBegin(uint32_t code, const char* message) override;
  bool ArchiveIndexEnd() override;
  bool ArchiveIndexItem(int64_t startTicks, uint32_t durationMs, bool skim) override;
  bool ArchiveIndexNewItem(int64_t startTicks, uint32_t durationMs, bool skim) override;
  bool ArchiveListBegin(uint32_t code, const char* message) override;
  bool ArchiveListEnd() override;
  bool ArchiveListItem(const char* archive) override;
  bool ArchiveStatusError(uint32_t code, const char* message) override;
  bool ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                     uint16_t status5) override;
  bool AttachToArchiveResult(uint32_t code, const char* message) override;
  bool AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                  uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) override;
  bool AudioData(const uint8_t* data, uint32_t size) override;
  bool AudioEnd() override;
  bool AudioError(uint32_t code, const char* message) override;
  bool ConnectResult(uint32_t code, const char* message) override;
  bool Ping() override;
  bool Pong() override;
  bool ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3, uint32_t version4) override;

  // Writes message `spec` with `values` (spec.fieldCount of them) straight to the device, past
  // SendMessage. With `checkLimits` false the lengths go out as they are: for deliberately
  // malformed traffic. The keystream advances as for a normal message.
  [[nodiscard]] bool Write(const MessageSpec& spec, const FieldValue* values, bool checkLimits = true);
  [[nodiscard]] bool WriteUnchecked(ServerMessage message, const FieldValue* values) {
    return Write(Spec(message), values, false);
  }

  // Seeded with the handshake's decoder seed (the server-to-client keystream).
  WireScrambler& Scrambler() { return scrambler_; }
  IWriteDevice& Device() { return device_; }

 protected:
  // Every typed call comes here with its catalogue row and values; the result is the call's.
  virtual bool SendMessage(const MessageSpec& spec, const FieldValue* values) { return Write(spec, values); }

 private:
  bool Send(ServerMessage message, std::initializer_list<FieldValue> values);

  IWriteDevice& device_;
  WireScrambler scrambler_;
};

}  // namespace kestrune
