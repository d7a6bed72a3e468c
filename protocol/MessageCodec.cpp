/*
 * Writes and reads protocol messages by walking a MessageSpec row: an identifier byte, then per
 * field a tag byte and its value. Numbers travel as little-endian bytes passed through the
 * WireScrambler; texts and byte arrays carry a plain 4-byte length, and only text content is
 * scrambled. Encoder and decoder make the same Apply calls in the same order so both keystreams
 * stay in step. Decoded texts and byte arrays point into storage_, which the next Decode
 * overwrites.
 */
#include "protocol/MessageCodec.h"

#include <cstring>
#include <vector>

#include "foundation/ByteReader.h"
#include "foundation/ByteWriter.h"

namespace kestrune {

FieldValue FieldValue::Text(const char* text) {
  return FieldValue{0, text, text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0};
}

namespace {

// The n little-endian bytes (1, 2, 4 or 8) of a number's value.
void PutNumber(uint8_t* out, uint64_t number, uint32_t n) {
  ByteWriter writer(out, n);
  switch (n) {
    case 1: writer.U8(static_cast<uint8_t>(number)); break;
    case 2: writer.U16(static_cast<uint16_t>(number)); break;
    case 4: writer.U32(static_cast<uint32_t>(number)); break;
    default: writer.U64(number); break;
  }
}

uint64_t GetNumber(const uint8_t* bytes, uint32_t n) {
  ByteReader reader(bytes, n);
  switch (n) {
    case 1: return reader.U8();
    case 2: return reader.U16();
    case 4: return reader.U32();
    default: return reader.U64();
  }
}

bool WriteValue(IWriteDevice& device, WireScrambler& scrambler, const FieldSpec& field, const FieldValue& value,
                Direction direction) {
  const uint8_t tag = static_cast<uint8_t>(field.tag);
  if (!device.Write(&tag, 1)) return false;

  if (!IsVariable(field.tag)) {
    const uint32_t n = ValueBytes(field.tag);
    uint64_t number = value.number;
    // Any non-zero flag goes out as 1, e.g. 5 becomes 1.
    if (field.tag == FieldTag::kFlag) number = number != 0 ? 1 : 0;
    uint8_t bytes[8];
    PutNumber(bytes, number, n);
    scrambler.Apply(bytes, bytes, n);
    return device.Write(bytes, n);
  }

  const uint32_t length = value.data != nullptr ? value.length : 0;
  uint8_t lengthBytes[4];
  ByteWriter(lengthBytes, sizeof lengthBytes).U32(length);
  if (!device.Write(lengthBytes, 4)) return false;

  // Byte arrays never touch the scrambler, so audio data does not move the keystream.
  if (field.tag == FieldTag::kBytes) return length == 0 || device.Write(value.data, length);

  if (length == 0) {
    // A zero-length Apply still advances the keystream for server texts; Decode makes the same
    // call for an empty server text.
    if (EmptyTextUsesKeystream(direction)) scrambler.Apply(lengthBytes, lengthBytes, 0);
    return true;
  }
  uint8_t small[512];
  std::vector<uint8_t> large;
  uint8_t* scrambled = small;
  if (length > sizeof small) {  // only unchecked (deliberately over-long) texts get here
    large.resize(length);
    scrambled = large.data();
  }
  scrambler.Apply(scrambled, value.data, length);
  return device.Write(scrambled, length);
}


}  // namespace

bool EncodeMessage(IWriteDevice& device, WireScrambler& scrambler, const MessageSpec& spec, const FieldValue* values,
                   IArrayOverflow* overflow) {
  if (!spec.defined) return false;
  // With a null overflow no limit is checked, which is how over-long texts reach WriteValue.
  if (overflow != nullptr) {
    // Checked before the first byte so that a refused request never leaves the peer with
    // half a message.
    for (size_t f = 0; f < spec.fieldCount; ++f) {
      const FieldSpec& field = spec.fields[f];
      const uint32_t length = values[f].data != nullptr ? values[f].length : 0;
      if (IsVariable(field.tag) && length > field.limit) {
        overflow->OnArrayOverflowError(field.name, length, field.limit);
        return false;
      }
    }
  }
  // After a failed write no further fields are written, but Unlock still runs and its result also
  // decides the return.
  device.Lock();
  bool ok = device.Write(&spec.id, 1);
  for (size_t f = 0; ok && f < spec.fieldCount; ++f)
    ok = WriteValue(device, scrambler, spec.fields[f], values[f], spec.direction);
  const bool flushed = device.Unlock();
  return ok && flushed;
}

bool MessageDecoder::Decode(IReadDevice& device, WireScrambler& scrambler, Direction direction,
                            IArrayOverflow& overflow, DecodedMessage& out) {
  uint8_t id = 0;
  if (!device.Read(&id, 1)) return false;
  const MessageSpec* spec = FindMessage(direction, id);
  // A failed read, an identifier past the direction's count or the undefined row return false
  // without calling overflow.
  if (spec == nullptr || !spec->defined) return false;
  out.spec = spec;

  // Each variable field reserves limit + 1 bytes of storage_ whatever its length, e.g. 1101 for
  // AudioData, so the zero at slot[length] always fits.
  size_t used = 0;  // of storage_
  for (size_t f = 0; f < spec->fieldCount; ++f) {
    const FieldSpec& field = spec->fields[f];
    FieldValue& value = out.values[f];
    value = FieldValue{};
    uint8_t tag = 0;
    if (!device.Read(&tag, 1) || tag != static_cast<uint8_t>(field.tag)) return false;

    if (!IsVariable(field.tag)) {
      const uint32_t n = ValueBytes(field.tag);
      uint8_t bytes[8];
      if (!device.Read(bytes, n)) return false;
      scrambler.Apply(bytes, bytes, n);
      value.number = GetNumber(bytes, n);
      continue;
    }

    uint8_t lengthBytes[4];
    if (!device.Read(lengthBytes, 4)) return false;
    const uint32_t length = ByteReader(lengthBytes, sizeof lengthBytes).U32();
    // Checked before any content is read, e.g. a message text of 300 against its limit of 256 is
    // reported and nothing more is read.
    if (length > field.limit) {
      overflow.OnArrayOverflowError(field.name, length, field.limit);
      return false;
    }
    uint8_t* slot = storage_ + used;
    used += field.limit + 1;
    if (!device.Read(slot, length)) return false;
    slot[length] = 0;
    value.length = length;
    // Byte arrays keep a non-null pointer even at length 0, while an empty text gets null data
    // below.
    if (field.tag == FieldTag::kBytes) {
      value.data = slot;
      continue;
    }
    if (length > 0 || EmptyTextUsesKeystream(direction)) scrambler.Apply(slot, slot, length);
    value.data = length > 0 ? slot : nullptr;
  }
  return true;
}

}  // namespace kestrune
