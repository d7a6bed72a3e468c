// Both ends of a real connection on loopback: handshake, then requests and server messages
// through the codec, with the protocol log of the client side switched on.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "CodecTestSupport.h"
#include "ProtocolTestSupport.h"
#include "protocol/ClientDec.h"
#include "protocol/ClientEnc.h"
#include "protocol/Handshake.h"
#include "protocol/ServerConnection.h"
#include "protocol/ServerEnc.h"
#include "protocol/TCPSocket.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

class ConversationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BinLogger::SetMarker(true));
    LoopbackPair pair = LoopbackPair::Make();
    auto server = std::async(std::launch::async, [&] { return server_.Start(std::move(pair.server)); });
    HandshakeSeeds seeds;
    ASSERT_EQ(ClientHandshake(*pair.client, seeds), HandshakeResult::kSuccess);
    ASSERT_EQ(server.get(), HandshakeResult::kSuccess);
    EXPECT_EQ(server_.Seeds().decoderSeed, seeds.decoderSeed);
    EXPECT_EQ(server_.Seeds().encoderSeed, seeds.encoderSeed);

    clientSocket_.RecordSeeds(seeds.decoderSeed, seeds.encoderSeed);  // no log open yet: dropped
    clientDec_.Scrambler().Seed(seeds.decoderSeed);
    serverEnc_.Scrambler().Seed(seeds.encoderSeed);
    clientSocket_.Attach(std::move(pair.client));
  }

  ScopedStateHome state_;
  TCPSocket clientSocket_;
  ServerEnc serverEnc_{clientSocket_};
  ClientDec clientDec_;
  ServerConnection server_;
  ClientEnc& clientEnc_ = server_.Client();
  RecordingClient client_;
  RecordingHandler handler_;
};

TEST_F(ConversationTest, LogInListAndStreamAudio) {
  ASSERT_TRUE(serverEnc_.Connect("operator", "Zq3_digest"));
  ASSERT_EQ(server_.ReadNext(handler_, 5000), kWaitReady);
  ASSERT_EQ(handler_.calls.size(), 1u);
  EXPECT_EQ(handler_.calls[0], (Call{2, {T("operator"), T("Zq3_digest")}}));

  std::vector<uint8_t> audio(1100);
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i);
  constexpr int kPieces = 40;
  std::thread server([&] {
    EXPECT_TRUE(clientEnc_.ConnectResult(0, nullptr));
    EXPECT_TRUE(clientEnc_.ArchiveListBegin(0, "ok"));
    EXPECT_TRUE(clientEnc_.ArchiveListItem("Studio A"));
    EXPECT_TRUE(clientEnc_.ArchiveListEnd());
    EXPECT_TRUE(clientEnc_.AudioBegin(133'000'000'000'000'000, 9, 44100, 3, 1152, 417, false, true));
    for (int i = 0; i < kPieces; ++i) EXPECT_TRUE(clientEnc_.AudioData(audio.data(), 1100));
    EXPECT_TRUE(clientEnc_.AudioEnd());
  });
  // A request from the client while the server is sending.
  ASSERT_TRUE(serverEnc_.IndexRequest(-5, 7));

  const size_t expected = 6 + kPieces;
  while (client_.calls.size() < expected) {
    ASSERT_EQ(clientSocket_.Wait(5000), kWaitReady);
    ASSERT_TRUE(clientDec_.DecodeNext(clientSocket_, client_));
  }
  server.join();
  EXPECT_EQ(client_.calls[0], (Call{14, {N(0), T(nullptr)}}));
  EXPECT_EQ(client_.calls[2], (Call{6, {T("Studio A")}}));
  EXPECT_EQ(client_.calls[4].second[0], N(133'000'000'000'000'000));
  for (int i = 0; i < kPieces; ++i) EXPECT_EQ(client_.calls[5 + static_cast<size_t>(i)], (Call{11, {B(audio.data(), 1100)}}));
  EXPECT_EQ(client_.calls.back().first, 12);

  ASSERT_EQ(server_.ReadNext(handler_, 5000), kWaitReady);
  EXPECT_EQ(handler_.calls.back(), (Call{6, {N(static_cast<uint64_t>(-5)), N(7)}}));

  // The client's log holds its traffic piece by piece and nothing of the handshake.
  clientSocket_.Detach();
  const auto records = ReadLog(BinLogger::LogFilePath(clientSocket_.LogId()));
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records.front().type, BinLogger::kRecordOpened);
  EXPECT_EQ(records.back().type, BinLogger::kRecordClosed);
  size_t writes = 0;
  for (const LogRecord& r : records) {
    EXPECT_FALSE(r.data.size() == 12 && r.data[0] == 'I' && r.data[1] == 'R') << "handshake block in the log";
    EXPECT_NE(r.type, BinLogger::kRecordDecoderSeed);
    writes += r.type == BinLogger::kRecordWrite;
  }
  EXPECT_EQ(writes, 7u + 5u);  // Connect: id, 2 x (tag, length, content); IndexRequest: id, 2 x (tag, value)
}

// A server that goes away mid-message: the client's decoder fails instead of waiting.
TEST_F(ConversationTest, PeerClosingMidMessageFailsTheDecode) {
  const uint8_t head[2] = {14, 0x47};  // ConnectResult, then the tag of its code and no more
  clientEnc_.Device().Lock();
  ASSERT_TRUE(clientEnc_.Device().Write(head, 2));
  ASSERT_TRUE(clientEnc_.Device().Unlock());
  server_.Close();
  ASSERT_EQ(clientSocket_.Wait(5000), kWaitReady);
  EXPECT_FALSE(clientDec_.DecodeNext(clientSocket_, client_));
  EXPECT_TRUE(client_.calls.empty());
}

class RefusingHandler : public RecordingHandler {
 public:
  bool Pong() override { return false; }
};

// The server's reading side: time-outs, requests, a handler that ends the conversation, a
// malformed request, and a Close from another thread while it waits.
TEST_F(ConversationTest, ServerReadsRequestsUntilTheConnectionEnds) {
  EXPECT_EQ(server_.ReadNext(handler_, 10), kWaitTimeout);
  ASSERT_TRUE(serverEnc_.ArchiveListRequest(1));
  EXPECT_EQ(server_.ReadNext(handler_, 5000), kWaitReady);
  EXPECT_EQ(handler_.calls.back(), (Call{7, {N(1)}}));

  RefusingHandler refusing;
  ASSERT_TRUE(serverEnc_.Pong());
  EXPECT_EQ(server_.ReadNext(refusing, 5000), kWaitError);

  const uint8_t unused = 3;
  ASSERT_TRUE(clientSocket_.Write(&unused, 1));
  EXPECT_EQ(server_.ReadNext(handler_, 5000), kWaitError);

  testsupport::ThreadedCall<int> read([&] { return server_.ReadNext(handler_, kInfiniteMs); });
  EXPECT_TRUE(read.WaitUntilBlockedIn(testsupport::kPollCalls));
  server_.Close();
  EXPECT_NE(read.Get(), kWaitReady);
}

// A client that connects and never says hello: Close from another thread ends the wait.
TEST(ServerConnectionTest, CloseEndsAStalledHandshake) {
  LoopbackPair pair = LoopbackPair::Make();
  ServerConnection server;
  testsupport::ThreadedCall<HandshakeResult> start([&] { return server.Start(std::move(pair.server)); });
  EXPECT_TRUE(start.WaitUntilBlockedIn(testsupport::kReceiveCalls));  // waiting for the hello
  server.Close();
  EXPECT_EQ(start.Get(), HandshakeResult::kExchangeFailed);
  EXPECT_FALSE(server.Client().Ping());
}

}  // namespace
