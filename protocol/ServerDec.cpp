#include "protocol/ServerDec.h"

bool ServerDec::DecodeNext(IReadDevice& device, IServerHandler& handler) {
  if (!decoder_.Decode(device, scrambler_, Direction::kClientToServer, handler, message_)) return false;
  const FieldValue* v = message_.values;
  const uint8_t id = message_.spec->id;
  switch (id) {
    case 0: return handler.AttachToArchive(static_cast<const char*>(v[0].data));
    case 2: return handler.Connect(static_cast<const char*>(v[0].data), static_cast<const char*>(v[1].data));
    case 4: return handler.Pong();
    case 5:
      return handler.AudioRequest(static_cast<int64_t>(v[0].number), static_cast<uint32_t>(v[1].number),
                                  static_cast<uint32_t>(v[2].number));
    case 6: return handler.IndexRequest(static_cast<int64_t>(v[0].number), static_cast<int64_t>(v[1].number));
    case 7: return handler.ArchiveListRequest(static_cast<uint32_t>(v[0].number));
    case 1:
    case 8:
    case 9: return handler.UnnamedRequest(id);
    default: return false;
  }
}
