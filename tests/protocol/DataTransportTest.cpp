/*
 * Exercises the TCP transport from its factory on the loopback interface: listening on an
 * ephemeral port, connecting and accepting, refused connects once the listener is closed, a Close
 * from another thread ending a blocked Accept, and Receive returning exact byte counts. Each test
 * builds its own acceptor or LoopbackPair, so no socket is shared between tests.
 */
#include "protocol/DataTransportTCP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ProtocolTestSupport.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

TEST(DataTransportTest, AcceptReportsThePeerAndConnectFailsOnAClosedPort) {
  DataTransportFactory& factory = DataTransportFactoryTCP::Instance();
  auto acceptor = factory.NewAcceptor();
  InetAddress loopback;
  // Port 0 lets the system choose the port, and the test learns the real one from GetLocalPort.
  loopback.Set(0x7F000001, 0);
  ASSERT_TRUE(acceptor->Listen(0, &loopback));
  const uint16_t port = acceptor->GetLocalPort();
  auto connector = factory.NewConnector();
  InetAddress target;
  target.Set(0x7F000001, port);
  ASSERT_TRUE(connector->Connect(target));
  InetAddress peer;
  auto accepted = acceptor->Accept(&peer);
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(peer.GetAddress(), 0x7F000001u);

  acceptor->Close();
  // After Close the acceptor reports port 0 and nothing listens on the old port, so every connect
  // attempt below must fail.
  EXPECT_EQ(acceptor->GetLocalPort(), 0);
  auto refused = factory.NewConnector();
  EXPECT_FALSE(refused->Connect(target));
  // A port given in the text takes precedence over the 9020 default, so this still targets the
  // closed port.
  EXPECT_FALSE(refused->ConnectTo(("127.0.0.1:" + std::to_string(port)).c_str(), 9020));
  // Port 0 in the text cannot be resolved, as the InetAddress table shows, so this fails at
  // resolving.
  EXPECT_FALSE(refused->ConnectTo("127.0.0.1:0", 0));
}

TEST(DataTransportTest, CloseFromAnotherThreadEndsAPendingAccept) {
  auto acceptor = DataTransportFactoryTCP::Instance().NewAcceptor();
  ASSERT_TRUE(acceptor->Listen(0, nullptr));
  // WaitUntilBlockedIn checks that the thread is asleep inside accept before Close runs, so the
  // test covers a call that is really pending rather than one not yet started.
  testsupport::ThreadedCall<bool> accept([&] { return acceptor->Accept(nullptr) != nullptr; });
  EXPECT_TRUE(accept.WaitUntilBlockedIn(testsupport::kAcceptCalls));
  acceptor->Close();
  EXPECT_FALSE(accept.Get());
}

TEST(DataTransportTest, ReceiveReturnsExactCountsAcrossLargeAndSmallReads) {
  LoopbackPair pair = LoopbackPair::Make();
  std::vector<uint8_t> sent(300000);
  // The pattern shifts every 977 bytes, so a misplaced or repeated chunk cannot match the sent
  // buffer by chance.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 31 + i / 977);
  // Sending runs on its own thread because 300000 bytes may be more than the sockets buffer, and a
  // Send here could then block before any Receive drained it.
  std::thread sender([&] { EXPECT_EQ(pair.server->Send(sent.data(), static_cast<int32_t>(sent.size())), 300000); });
  std::vector<uint8_t> got(sent.size());
  // Odd sizes on both sides of the receive buffer's size.
  const int32_t sizes[] = {1, 4, 1100, 70000, 3, 200000};
  size_t at = 0;
  for (int32_t n : sizes) {
    ASSERT_EQ(pair.client->Receive(got.data() + at, n), n);
    at += static_cast<size_t>(n);
  }
  // The six reads above take 271108 bytes, so this last call asks for the remaining 28892.
  const int32_t rest = static_cast<int32_t>(sent.size() - at);
  ASSERT_EQ(pair.client->Receive(got.data() + at, rest), rest);
  sender.join();
  EXPECT_EQ(got, sent);

  // The peer closes with bytes outstanding: the count is short, then 0.
  ASSERT_EQ(pair.server->Send("xyz", -1), 3);  // a negative length sends up to the zero byte
  pair.server->Close();
  char buffer[8];
  // Only 3 bytes were left before the peer closed, so a request for 8 returns the short count 3,
  // and the next call returns 0 for end of stream.
  EXPECT_EQ(pair.client->Receive(buffer, 8), 3);
  EXPECT_EQ(pair.client->Receive(buffer, 8), 0);
  EXPECT_EQ(pair.client->WaitReadable(0), 1);  // a closed peer reads as readable
  pair.client->Close();
  EXPECT_EQ(pair.client->Send("a", 1), -1);
}

// Once closed (a Stop from another thread), bytes still buffered are not handed out.
TEST(DataTransportTest, ClosedTransportReadsNothingMore) {
  LoopbackPair pair = LoopbackPair::Make();
  ASSERT_EQ(pair.server->Send("0123456789", 10), 10);
  char buffer[10];
  ASSERT_EQ(pair.client->Receive(buffer, 2), 2);  // the rest now sits in the receive buffer
  ASSERT_EQ(pair.client->WaitReadable(0), 1);
  pair.client->Close();
  // A negative result marks the locally closed end, unlike the 0 that a closed peer gives.
  EXPECT_LT(pair.client->Receive(buffer, 1), 0);
  EXPECT_LT(pair.client->WaitReadable(0), 0);
  EXPECT_EQ(pair.client->Send("a", 1), -1);
}

}  // namespace
