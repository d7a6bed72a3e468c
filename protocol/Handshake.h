// The connection handshake that opens every protocol connection, both sides. It runs
// directly on the transport (never through the protocol log) and yields the two seeds of the
// connection's keystreams.
// Failures: a HandshakeResult other than kSuccess; the caller closes the transport.
// Threads: the connection's reading thread, before anything else uses the transport.
#pragma once

#include <cstdint>

namespace kestrune {

class DataTransport;

enum class HandshakeResult {
  kSuccess,
  kExchangeFailed,  // a block did not go out or did not arrive (the client reports "refused")
  kMismatch,        // a block arrived but does not belong to this protocol or conversation
};

// The two keystream seeds of a connection, named from the client's side: the client
// decodes (and the server encodes) with decoderSeed; the client encodes (and the server
// decodes) with encoderSeed.
struct HandshakeSeeds {
  uint32_t decoderSeed = 0;
  uint32_t encoderSeed = 0;
};

inline constexpr uint32_t kHandshakeMagic = 0x43505249u;  // "IRPC" on the wire
inline constexpr int kHandshakeBlockBytes = 12;

// Client side, started from `startValue` (the player uses the millisecond tick count).
HandshakeResult ClientHandshake(DataTransport& transport, uint32_t startValue, HandshakeSeeds& seeds);
// The same, started from the millisecond tick count.
HandshakeResult ClientHandshake(DataTransport& transport, HandshakeSeeds& seeds);

// Server side: reads the hello, answers it with `serverSeed`, reads and checks the confirm.
HandshakeResult ServerHandshake(DataTransport& transport, uint32_t serverSeed, HandshakeSeeds& seeds);
// The same with a random server seed.
HandshakeResult ServerHandshake(DataTransport& transport, HandshakeSeeds& seeds);

}  // namespace kestrune
