/*
 * Checks the client and server handshakes against each other and against fixed words computed
 * elsewhere, over real loopback sockets. An exchange has three 12-byte blocks: the client's hello,
 * the server's reply, and the client's confirmation, after which both sides hold the same decoder
 * and encoder seeds. Scripted peers on a second thread send good or altered blocks, or close
 * early, so that each side's verdict (success, mismatch or failed exchange) is tested on its own.
 */
#include "protocol/Handshake.h"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <thread>

#include "ProtocolTestSupport.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

using Block = std::array<uint32_t, 3>;

// Writes each word lowest byte first, 12 bytes in all; for example 0x11223344 goes out as 44 33 22
// 11.
void SendBlock(DataTransport& t, const Block& block) {
  uint8_t bytes[12];
  for (int w = 0; w < 3; ++w)
    for (int k = 0; k < 4; ++k) bytes[4 * w + k] = static_cast<uint8_t>(block[w] >> (8 * k));
  ASSERT_EQ(t.Send(bytes, 12), 12);
}

// The inverse of SendBlock; it returns false when fewer than 12 bytes arrive, which is how the
// scripted peers notice that the other side closed.
bool ReceiveBlock(DataTransport& t, Block& block) {
  uint8_t bytes[12];
  if (t.Receive(bytes, 12) != 12) return false;
  // Cleared first because the loop only ORs bytes into the words.
  block = {};
  for (int w = 0; w < 3; ++w)
    for (int k = 0; k < 4; ++k) block[w] |= static_cast<uint32_t>(bytes[4 * w + k]) << (8 * k);
  return true;
}

// Words of a handshake with client start value 1000 and server seed 0xC0FFEE, from an
// independent implementation of the derivation.
constexpr uint32_t kWord1 = 0xa3826a94, kWord2 = 0x622254b4, kAnswer = 0xd4c33141;
constexpr uint32_t kConfirm1 = 0x11769377, kConfirm2 = 0x28d3dc11;
// Both sides must report exactly these seeds, under the same field names, for start value 1000 and
// seed 0xC0FFEE.
constexpr uint32_t kDecoderSeed = 0x28e4114d, kEncoderSeed = 0x8d0472ee;

TEST(HandshakeTest, BothSidesDeriveTheSameSeeds) {
  LoopbackPair pair = LoopbackPair::Make();
  HandshakeSeeds serverSeeds;
  // The server runs on another thread because each side blocks until the other's block arrives.
  auto server = std::async(std::launch::async,
                           [&] { return ServerHandshake(*pair.server, 0xC0FFEE, serverSeeds); });
  HandshakeSeeds clientSeeds;
  EXPECT_EQ(ClientHandshake(*pair.client, 1000, clientSeeds), HandshakeResult::kSuccess);
  EXPECT_EQ(server.get(), HandshakeResult::kSuccess);
  EXPECT_EQ(clientSeeds.decoderSeed, kDecoderSeed);
  EXPECT_EQ(clientSeeds.encoderSeed, kEncoderSeed);
  EXPECT_EQ(serverSeeds.decoderSeed, kDecoderSeed);
  EXPECT_EQ(serverSeeds.encoderSeed, kEncoderSeed);

  // With the tick count and a random server seed the two sides still agree.
  LoopbackPair second = LoopbackPair::Make();
  // These overloads choose their own inputs, so only agreement between the two sides can be
  // checked, not fixed numbers.
  auto server2 = std::async(std::launch::async, [&] { return ServerHandshake(*second.server, serverSeeds); });
  EXPECT_EQ(ClientHandshake(*second.client, clientSeeds), HandshakeResult::kSuccess);
  EXPECT_EQ(server2.get(), HandshakeResult::kSuccess);
  EXPECT_EQ(clientSeeds.decoderSeed, serverSeeds.decoderSeed);
  EXPECT_EQ(clientSeeds.encoderSeed, serverSeeds.encoderSeed);
}

// The client against a scripted server: what it sends and how it judges the reply.
struct ClientCase {
  const char* name;
  Block reply;         // sent after the hello arrived
  bool closeInstead;   // close without replying
  HandshakeResult expected;
};

TEST(HandshakeTest, ClientJudgesTheReply) {
  const ClientCase cases[] = {
      {"good", {kHandshakeMagic, kAnswer, 0xC0FFEE}, false, HandshakeResult::kSuccess},
      {"wrong answer", {kHandshakeMagic, kAnswer + 1, 0xC0FFEE}, false, HandshakeResult::kMismatch},
      {"wrong magic", {0x43505250, kAnswer, 0xC0FFEE}, false, HandshakeResult::kMismatch},
      {"closed before reply", {}, true, HandshakeResult::kExchangeFailed},
  };
  // Each case gets a fresh pair, so a socket closed or left half-read in one case cannot disturb
  // the next.
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair = LoopbackPair::Make();
    std::thread server([&] {
      Block hello{};
      ASSERT_TRUE(ReceiveBlock(*pair.server, hello));
      // The hello is fixed for start value 1000: the magic followed by the two derived words.
      EXPECT_EQ(hello, (Block{kHandshakeMagic, kWord1, kWord2}));
      if (c.closeInstead) {
        pair.server->Close();
        return;
      }
      SendBlock(*pair.server, c.reply);
      // Only a client that accepted the reply sends a confirmation; waiting for one after a
      // mismatch would block this thread, because the client's socket stays open until the join.
      if (c.expected == HandshakeResult::kSuccess) {
        Block confirm{};
        ASSERT_TRUE(ReceiveBlock(*pair.server, confirm));
        EXPECT_EQ(confirm, (Block{kHandshakeMagic, kConfirm1, kConfirm2}));
      }
    });
    HandshakeSeeds seeds;
    EXPECT_EQ(ClientHandshake(*pair.client, 1000, seeds), c.expected);
    server.join();
  }
}

// The server against a scripted client.
struct ServerCase {
  const char* name;
  Block hello;
  bool closeBeforeHello;
  bool closeBeforeConfirm;
  Block confirm;
  HandshakeResult expected;
};

TEST(HandshakeTest, ServerJudgesTheClient) {
  const Block goodHello{kHandshakeMagic, kWord1, kWord2};
  const Block goodConfirm{kHandshakeMagic, kConfirm1, kConfirm2};
  const ServerCase cases[] = {
      {"good", goodHello, false, false, goodConfirm, HandshakeResult::kSuccess},
      {"closed before hello", {}, true, false, {}, HandshakeResult::kExchangeFailed},
      {"wrong magic", {0x11111111, kWord1, kWord2}, false, false, {}, HandshakeResult::kMismatch},
      {"second word not derived from first", {kHandshakeMagic, kWord1, kWord2 ^ 1}, false, false, {},
       HandshakeResult::kMismatch},
      {"closed before confirm", goodHello, false, true, {}, HandshakeResult::kExchangeFailed},
      {"wrong confirm", goodHello, false, false, {kHandshakeMagic, kConfirm1, kConfirm2 + 1},
       HandshakeResult::kMismatch},
  };
  for (const ServerCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair = LoopbackPair::Make();
    std::thread client([&] {
      if (c.closeBeforeHello) {
        pair.client->Close();
        return;
      }
      SendBlock(*pair.client, c.hello);
      // A rejected hello gets no reply, so the scripted client stops here instead of waiting; the
      // wrong-confirm case has a non-empty confirm and still goes on.
      if (c.expected == HandshakeResult::kMismatch && c.confirm == Block{}) return;
      Block reply{};
      ASSERT_TRUE(ReceiveBlock(*pair.client, reply));
      // A good hello is answered with the magic, the answer word and the server seed as passed to
      // ServerHandshake.
      EXPECT_EQ(reply, (Block{kHandshakeMagic, kAnswer, 0xC0FFEE}));
      if (c.closeBeforeConfirm) {
        pair.client->Close();
        return;
      }
      SendBlock(*pair.client, c.confirm);
    });
    HandshakeSeeds seeds;
    EXPECT_EQ(ServerHandshake(*pair.server, 0xC0FFEE, seeds), c.expected);
    client.join();
    // Seeds are compared only on success; these tests do not define what they hold after a
    // failure.
    if (c.expected == HandshakeResult::kSuccess) {
      EXPECT_EQ(seeds.decoderSeed, kDecoderSeed);
      EXPECT_EQ(seeds.encoderSeed, kEncoderSeed);
    }
  }
}

}  // namespace
