#include "protocol/ClientDec.h"

namespace {

const char* Text(const FieldValue& v) { return static_cast<const char*>(v.data); }
uint32_t U32(const FieldValue& v) { return static_cast<uint32_t>(v.number); }
int64_t Ticks(const FieldValue& v) { return static_cast<int64_t>(v.number); }
bool Flag(const FieldValue& v) { return v.number != 0; }

}  // namespace

bool ClientDec::DecodeNext(IReadDevice& device, IClient& client) {
  if (!decoder_.Decode(device, scrambler_, Direction::kServerToClient, client, message_)) return false;
  const FieldValue* v = message_.values;
  switch (message_.spec->id) {
    case 0: return client.ArchiveIndexBegin(U32(v[0]), Text(v[1]));
    case 1: return client.ArchiveIndexEnd();
    case 2: return client.ArchiveIndexItem(Ticks(v[0]), U32(v[1]), Flag(v[2]));
    case 3: return client.ArchiveIndexNewItem(Ticks(v[0]), U32(v[1]), Flag(v[2]));
    case 4: return client.ArchiveListBegin(U32(v[0]), Text(v[1]));
    case 5: return client.ArchiveListEnd();
    case 6: return client.ArchiveListItem(Text(v[0]));
    case 7: return client.ArchiveStatusError(U32(v[0]), Text(v[1]));
    case 8:
      return client.ArchiveStatus(v[0].number, v[1].number, U32(v[2]), static_cast<uint16_t>(v[3].number),
                                  static_cast<uint16_t>(v[4].number));
    case 9: return client.AttachToArchiveResult(U32(v[0]), Text(v[1]));
    case 10:
      return client.AudioBegin(Ticks(v[0]), U32(v[1]), U32(v[2]), static_cast<uint8_t>(v[3].number), U32(v[4]),
                               U32(v[5]), Flag(v[6]), Flag(v[7]));
    case 11: return client.AudioData(static_cast<const uint8_t*>(v[0].data), v[0].length);
    case 12: return client.AudioEnd();
    case 13: return client.AudioError(U32(v[0]), Text(v[1]));
    case 14: return client.ConnectResult(U32(v[0]), Text(v[1]));
    case 15: return client.Ping();
    case 16: return client.Pong();
    case 17: return client.ServerVersionResult(U32(v[0]), U32(v[1]), U32(v[2]), U32(v[3]));
    default: return false;
  }
}
