// The generic message codec: writes and reads any catalogue row with the field encoding of
// the protocol (tag byte, then the value; number values and text contents scrambled with the
// direction's keystream; identifiers, tags, lengths and byte arrays in the clear).
// Every piece (identifier, tag, value, length, content) is one Write on the device.
// Failures: false; a failed message leaves nothing half-decoded behind, and a decoder never
// holds more than the longest field allows (no allocation).
// Threads: the encoder under the device's write lock (it takes it); the decoder on the
// connection's reading thread.
#pragma once

#include <cstdint>

#include "protocol/IArrayOverflow.h"
#include "protocol/IReadDevice.h"
#include "protocol/IWriteDevice.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/WireScrambler.h"

namespace kestrune {

// One field's value: numbers in `number` (a tick value as its two's-complement bits),
// texts and byte arrays as `data` and `length` (a null or empty text has length 0).
struct FieldValue {
  uint64_t number = 0;
  const void* data = nullptr;
  uint32_t length = 0;

  static FieldValue Number(uint64_t value) { return FieldValue{value, nullptr, 0}; }
  static FieldValue Ticks(int64_t value) { return FieldValue{static_cast<uint64_t>(value), nullptr, 0}; }
  static FieldValue Text(const char* text);
  static FieldValue Bytes(const void* data, uint32_t length) { return FieldValue{0, data, length}; }
};

// Writes message `spec` with `values` (spec.fieldCount of them) between Lock and Unlock.
// With `overflow`, every text and byte array is checked against its limit before anything
// is written: an over-long one is reported there and the message is not written at all.
// Without it the lengths go out unchecked (fault injection in tests and the simulator).
[[nodiscard]] bool EncodeMessage(IWriteDevice& device, WireScrambler& scrambler, const MessageSpec& spec,
                                 const FieldValue* values, IArrayOverflow* overflow);

struct DecodedMessage {
  const MessageSpec* spec = nullptr;
  FieldValue values[kMaxFields];
};

// Reads one message of `direction`. Texts arrive zero-terminated (data null when empty);
// decoded texts and byte arrays live in the decoder until its next message.
class MessageDecoder {
 public:
  // False when a read fails, the identifier is unknown, a tag differs from the catalogue's,
  // or a length is over its limit (reported to `overflow` first).
  [[nodiscard]] bool Decode(IReadDevice& device, WireScrambler& scrambler, Direction direction,
                            IArrayOverflow& overflow, DecodedMessage& out);

 private:
  uint8_t storage_[MaxVariableBytes()];
};

}  // namespace kestrune
