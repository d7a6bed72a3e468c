// The client's message decoder: reads one server message and makes the matching IClient call.
// Returns false when a read fails, the identifier is 18 or more, a tag is wrong, a text or
// byte array is over its limit, or the IClient call returns false; there is no
// resynchronisation, the caller ends the connection.
// Connection thread only.
#pragma once

#include "protocol/IClient.h"
#include "protocol/IReadDevice.h"
#include "protocol/MessageCodec.h"
#include "protocol/WireScrambler.h"

namespace kestrune {

class ClientDec {
 public:
  [[nodiscard]] bool DecodeNext(IReadDevice& device, IClient& client);

  // Seeded with the handshake's decoder seed before the first message of a connection.
  WireScrambler& Scrambler() { return scrambler_; }

 private:
  WireScrambler scrambler_;
  MessageDecoder decoder_;
  DecodedMessage message_;
};

}  // namespace kestrune
