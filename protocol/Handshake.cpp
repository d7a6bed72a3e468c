/*
 * Runs a three-block exchange over a DataTransport through which client and server check that each
 * follows the same WireScrambler derivations and agree on two keystream seeds. The client sends a
 * hello of magic, word1 and word2, where word2 is the scrambler output seeded with word1. The
 * server checks that pairing and replies with an answer derived from word2 plus its own seed. The
 * client checks the answer and sends two confirm words derived from that seed, which the server
 * checks in turn. Both sides derive decoderSeed from word2 and encoderSeed from the server seed
 * with the same helpers, so their seeds match whenever the blocks arrive intact.
 */
#include "protocol/Handshake.h"

#include <random>

#include "foundation/ByteReader.h"
#include "foundation/ByteWriter.h"
#include "foundation/TickCount.h"
#include "protocol/DataTransport.h"
#include "protocol/WireScrambler.h"

namespace kestrune {

namespace {

// One block on the wire: magic and two words, three big-or-little U32s as ByteWriter writes them,
// filling exactly kHandshakeBlockBytes (12).
struct Block {
  uint32_t magic;
  uint32_t a;
  uint32_t b;
};

// A send that reports fewer than 12 bytes counts as failure, as does a writer that ran out of
// room.
bool SendBlock(DataTransport& transport, const Block& block) {
  uint8_t bytes[kHandshakeBlockBytes];
  ByteWriter out(bytes, sizeof bytes);
  out.U32(block.magic);
  out.U32(block.a);
  out.U32(block.b);
  return out.Ok() && transport.Send(bytes, kHandshakeBlockBytes) == kHandshakeBlockBytes;
}

// Reads exactly 12 bytes or fails, leaving `block` untouched when the read falls short.
bool ReceiveBlock(DataTransport& transport, Block& block) {
  uint8_t bytes[kHandshakeBlockBytes];
  if (transport.Receive(bytes, kHandshakeBlockBytes) != kHandshakeBlockBytes) return false;
  ByteReader in(bytes, sizeof bytes);
  block.magic = in.U32();
  block.a = in.U32();
  block.b = in.U32();
  return in.Ok();
}

// What both sides derive from the client's second hello word: the answer the server must
// give and the seed of the server-to-client keystream.
void FromWord2(uint32_t word2, uint32_t& expected, uint32_t& decoderSeed) {
  WireScrambler h;
  h.Seed(word2);
  expected = h.Next();
  // The second output is discarded, so expected and decoderSeed are the first and third outputs;
  // both sides call this helper and so skip the same word.
  h.Next();
  decoderSeed = h.Next();
}

// What both sides derive from the server's seed: the confirm words and the seed of the
// client-to-server keystream.
void FromServerSeed(uint32_t serverSeed, uint32_t& c1, uint32_t& c2, uint32_t& encoderSeed) {
  WireScrambler h;
  h.Seed(serverSeed);
  c1 = h.Next();
  c2 = h.Next();
  encoderSeed = h.Next();
}

}  // namespace

HandshakeResult ClientHandshake(DataTransport& transport, uint32_t startValue, HandshakeSeeds& seeds) {
  WireScrambler h;
  h.Seed(startValue);
  const uint32_t word1 = h.Next();
  // Reseeding with word1 makes word2 the value the server recomputes from word1 alone to recognise
  // a client.
  h.Seed(word1);
  const uint32_t word2 = h.Next();
  uint32_t expected = 0;
  uint32_t decoderSeed = 0;
  FromWord2(word2, expected, decoderSeed);

  if (!SendBlock(transport, {kHandshakeMagic, word1, word2})) return HandshakeResult::kExchangeFailed;
  Block reply{};
  if (!ReceiveBlock(transport, reply)) return HandshakeResult::kExchangeFailed;
  // A well-formed reply with the wrong magic or answer is a mismatch rather than a failed
  // exchange; `seeds` is written only after every step succeeds.
  if (reply.magic != kHandshakeMagic || reply.a != expected) return HandshakeResult::kMismatch;

  uint32_t c1 = 0, c2 = 0, encoderSeed = 0;
  FromServerSeed(reply.b, c1, c2, encoderSeed);
  if (!SendBlock(transport, {kHandshakeMagic, c1, c2})) return HandshakeResult::kMismatch;
  seeds.decoderSeed = decoderSeed;
  seeds.encoderSeed = encoderSeed;
  return HandshakeResult::kSuccess;
}

HandshakeResult ClientHandshake(DataTransport& transport, HandshakeSeeds& seeds) {
  return ClientHandshake(transport, GetTickCountMs(), seeds);
}

HandshakeResult ServerHandshake(DataTransport& transport, uint32_t serverSeed, HandshakeSeeds& seeds) {
  Block hello{};
  if (!ReceiveBlock(transport, hello)) return HandshakeResult::kExchangeFailed;
  if (hello.magic != kHandshakeMagic) return HandshakeResult::kMismatch;
  {
    // A client derives its second word from its first; anything else is not our client.
    WireScrambler h;
    h.Seed(hello.a);
    if (h.Next() != hello.b) return HandshakeResult::kMismatch;
  }
  uint32_t answer = 0;
  uint32_t decoderSeed = 0;
  FromWord2(hello.b, answer, decoderSeed);
  // The server seed travels openly as the reply's second word; the client feeds it to
  // FromServerSeed to get the same confirm words and encoderSeed.
  if (!SendBlock(transport, {kHandshakeMagic, answer, serverSeed})) return HandshakeResult::kExchangeFailed;

  uint32_t c1 = 0, c2 = 0, encoderSeed = 0;
  FromServerSeed(serverSeed, c1, c2, encoderSeed);
  Block confirm{};
  if (!ReceiveBlock(transport, confirm)) return HandshakeResult::kExchangeFailed;
  if (confirm.magic != kHandshakeMagic || confirm.a != c1 || confirm.b != c2) return HandshakeResult::kMismatch;
  seeds.decoderSeed = decoderSeed;
  seeds.encoderSeed = encoderSeed;
  return HandshakeResult::kSuccess;
}

HandshakeResult ServerHandshake(DataTransport& transport, HandshakeSeeds& seeds) {
  std::random_device random;
  return ServerHandshake(transport, static_cast<uint32_t>(random()), seeds);
}

}  // namespace kestrune
