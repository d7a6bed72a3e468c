// The server side's request decoder: reads one client request and makes the matching
// IServerHandler call (identifiers 1, 8 and 9 as UnnamedRequest). Returns false when a read
// fails, the identifier is 3 or 10 and above, a tag is wrong, a text is over its limit, or
// the handler returns false; the caller then ends the connection.
// The connection's reading thread only.
#pragma once

#include "protocol/IReadDevice.h"
#include "protocol/IServer.h"
#include "protocol/MessageCodec.h"
#include "protocol/WireScrambler.h"

namespace kestrune {

class ServerDec {
 public:
  [[nodiscard]] bool DecodeNext(IReadDevice& device, IServerHandler& handler);

  // Seeded with the handshake's encoder seed (the client-to-server keystream).
  WireScrambler& Scrambler() { return scrambler_; }

 private:
  WireScrambler scrambler_;
  MessageDecoder decoder_;
  DecodedMessage message_;
};

}  // namespace kestrune
