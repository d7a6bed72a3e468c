/*
 * Turns each decoded server message into the matching IClient call. The shared MessageDecoder
 * reads one message from the device through scrambler_ into message_, and DecodeNext maps that
 * message's catalogue identifier to a call. Each argument is read by position from message_.values
 * and converted by the helpers below to the parameter's type.
 */
#include "protocol/ClientDec.h"

namespace kestrune {

namespace {

const char* Text(const FieldValue& v) { return static_cast<const char*>(v.data); }
uint32_t U32(const FieldValue& v) { return static_cast<uint32_t>(v.number); }
int64_t Ticks(const FieldValue& v) { return static_cast<int64_t>(v.number); }
// Any nonzero value counts as true, so a flag sent as 2 still reads as true.
bool Flag(const FieldValue& v) { return v.number != 0; }

}  // namespace

bool ClientDec::DecodeNext(IReadDevice& device, IClient& client) {
  // A failed decode returns false before any IClient call is made. On success, message_.spec names
  // the message and message_.values holds its fields.
  if (!decoder_.Decode(device, scrambler_, Direction::kServerToClient, client, message_)) return false;
  const FieldValue* v = message_.values;
  using M = ServerMessage;
  // The field positions follow the order ClientEnc sends them in. For example, ArchiveIndexItem
  // carries start ticks in v[0], the duration in v[1] and the skim flag in v[2].
  switch (static_cast<M>(message_.spec->id)) {
    case M::kArchiveIndexBegin: return client.ArchiveIndexBegin(U32(v[0]), Text(v[1]));
    case M::kArchiveIndexEnd: return client.ArchiveIndexEnd();
    case M::kArchiveIndexItem: return client.ArchiveIndexItem(Ticks(v[0]), U32(v[1]), Flag(v[2]));
    case M::kArchiveIndexNewItem: return client.ArchiveIndexNewItem(Ticks(v[0]), U32(v[1]), Flag(v[2]));
    case M::kArchiveListBegin: return client.ArchiveListBegin(U32(v[0]), Text(v[1]));
    case M::kArchiveListEnd: return client.ArchiveListEnd();
    case M::kArchiveListItem: return client.ArchiveListItem(Text(v[0]));
    case M::kArchiveStatusError: return client.ArchiveStatusError(U32(v[0]), Text(v[1]));
    case M::kArchiveStatus:
      // The first two status fields are passed through uncast; the last three are cast to the
      // uint32_t and uint16_t parameters.
      return client.ArchiveStatus(v[0].number, v[1].number, U32(v[2]), static_cast<uint16_t>(v[3].number),
                                  static_cast<uint16_t>(v[4].number));
    case M::kAttachToArchiveResult: return client.AttachToArchiveResult(U32(v[0]), Text(v[1]));
    case M::kAudioBegin:
      return client.AudioBegin(Ticks(v[0]), U32(v[1]), U32(v[2]), static_cast<uint8_t>(v[3].number), U32(v[4]),
                               U32(v[5]), Flag(v[6]), Flag(v[7]));
    // The byte array arrives as a pointer and length pair (data, length). There is no text
    // conversion.
    case M::kAudioData: return client.AudioData(static_cast<const uint8_t*>(v[0].data), v[0].length);
    case M::kAudioEnd: return client.AudioEnd();
    case M::kAudioError: return client.AudioError(U32(v[0]), Text(v[1]));
    case M::kConnectResult: return client.ConnectResult(U32(v[0]), Text(v[1]));
    case M::kPing: return client.Ping();
    case M::kPong: return client.Pong();
    case M::kServerVersionResult: return client.ServerVersionResult(U32(v[0]), U32(v[1]), U32(v[2]), U32(v[3]));
  }
  // Reached only for an identifier that has no case here. Returning false makes the caller treat
  // it like a malformed message.
  return false;
}

}  // namespace kestrune
