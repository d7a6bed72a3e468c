/*
 * Decodes one client-to-server message into message_, then switches on its catalogue identifier
 * and makes the matching IServerHandler call. Texts are passed as their zero-terminated data
 * pointers, which are null when empty, and numbers are cast back to the parameter types.
 */
#include "protocol/ServerDec.h"

namespace kestrune {

bool ServerDec::DecodeNext(IReadDevice& device, IServerHandler& handler) {
  if (!decoder_.Decode(device, scrambler_, Direction::kClientToServer, handler, message_)) return false;
  const FieldValue* v = message_.values;
  using R = ClientRequest;
  const R request = static_cast<R>(message_.spec->id);
  switch (request) {
    case R::kAttachToArchive: return handler.AttachToArchive(static_cast<const char*>(v[0].data));
    case R::kConnect: return handler.Connect(static_cast<const char*>(v[0].data), static_cast<const char*>(v[1].data));
    case R::kPong: return handler.Pong();
    case R::kAudioRequest:
      return handler.AudioRequest(static_cast<int64_t>(v[0].number), static_cast<uint32_t>(v[1].number),
                                  static_cast<uint32_t>(v[2].number));
    case R::kIndexRequest:
      return handler.IndexRequest(static_cast<int64_t>(v[0].number), static_cast<int64_t>(v[1].number));
    case R::kArchiveListRequest: return handler.ArchiveListRequest(static_cast<uint32_t>(v[0].number));
    case R::kRequest1:
    case R::kRequest8:
    // The handler gets only the identifier, whatever fields were decoded.
    case R::kRequest9: return handler.UnnamedRequest(Id(request));
    case R::kUnused3: return false;
  }
  // Reached only for a value outside the listed cases, which is refused like any failed request.
  return false;
}

}  // namespace kestrune
