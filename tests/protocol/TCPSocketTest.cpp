/*
 * Tests TCPSocket over a loopback pair of connected transports. Without a transport every call
 * fails at once. With the fixture's client end attached, each Write and each Read that got bytes
 * leaves one record in a binary log, read back from the file named by the socket's LogId. Writes
 * between Lock and Unlock reach the peer as one unbroken run, and Unlock reports whether it was
 * sent. Attach waits for an open message, Detach ends a wait that has no limit, and a log that
 * cannot be opened leaves the connection working.
 */
#include "protocol/TCPSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ProtocolTestSupport.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

std::string ReceiveString(DataTransport& t, int32_t n) {
  std::string s(static_cast<size_t>(n), '\0');
  const int32_t got = t.Receive(s.data(), n);
  // Receive may hand back fewer bytes than asked for. The string is cut to what arrived, and a
  // result of zero or below gives an empty string.
  s.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return s;
}

// Matching records keep their order in the log.
std::vector<LogRecord> RecordsOfType(const std::vector<LogRecord>& all, int32_t type) {
  std::vector<LogRecord> out;
  for (const LogRecord& r : all)
    if (r.type == type) out.push_back(r);
  return out;
}

TEST(TCPSocketTest, WithoutTransportEverythingFailsAtOnce) {
  TCPSocket socket;
  uint8_t byte = 0;
  EXPECT_FALSE(socket.Write(&byte, 1));
  EXPECT_FALSE(socket.Read(&byte, 1));
  // Even an infinite wait returns kWaitError at once instead of blocking.
  EXPECT_EQ(socket.Wait(kInfiniteMs), kWaitError);
  EXPECT_EQ(socket.ReadTimed(&byte, 1, kInfiniteMs), kWaitError);
  socket.Lock();
  EXPECT_FALSE(socket.Write(&byte, 1));
  // Lock followed by Unlock without a transport still reports failure.
  EXPECT_FALSE(socket.Unlock());
}

class TCPSocketLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must run before Attach, because Attach is where the log gets opened, as the failure
    // test at the end shows.
    ASSERT_TRUE(BinLogger::SetMarker(true));
    pair_ = LoopbackPair::Make();
    socket_.Attach(std::move(pair_.client));
  }
  std::vector<LogRecord> Log() { return ReadLog(BinLogger::LogFilePath(socket_.LogId())); }

  // state_ is declared first, so it is built before the pair and socket and destroyed after them.
  ScopedStateHome state_;
  LoopbackPair pair_;
  TCPSocket socket_;
};

TEST_F(TCPSocketLogTest, ShortReadFailsButLogsTheBytesThatArrived) {
  ASSERT_EQ(pair_.server->Send("abc", 3), 3);
  pair_.server->Close();
  uint8_t buffer[8];
  // Eight bytes are asked for, three arrive, then the peer closes. The read fails, yet one record
  // holds the three bytes.
  EXPECT_FALSE(socket_.Read(buffer, sizeof buffer));
  EXPECT_FALSE(socket_.Read(buffer, 1));  // nothing more: no record
  const auto reads = RecordsOfType(Log(), BinLogger::kRecordRead);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].data, (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST_F(TCPSocketLogTest, ZeroLengthWriteSucceedsAndIsLogged) {
  // A zero-length write still leaves one record, with empty data.
  EXPECT_TRUE(socket_.Write("", 0));
  const auto writes = RecordsOfType(Log(), BinLogger::kRecordWrite);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_TRUE(writes[0].data.empty());
}

TEST_F(TCPSocketLogTest, MessagePiecesArriveWholeWithOneRecordEach) {
  const std::string big(20000, 'x');  // larger than the gathering buffer
  socket_.Lock();
  EXPECT_TRUE(socket_.Write("A", 1));
  EXPECT_TRUE(socket_.Write("BCD", 3));
  EXPECT_TRUE(socket_.Write(big.data(), static_cast<uint32_t>(big.size())));
  EXPECT_TRUE(socket_.Write("E", 1));
  EXPECT_TRUE(socket_.Unlock());
  // "A" and "BCD" arrive joined as "ABCD". The large piece, though bigger than the gathering
  // buffer, still arrives whole and in order.
  EXPECT_EQ(ReceiveString(*pair_.server, 4), "ABCD");
  EXPECT_EQ(ReceiveString(*pair_.server, 20000), big);
  EXPECT_EQ(ReceiveString(*pair_.server, 1), "E");

  const auto writes = RecordsOfType(Log(), BinLogger::kRecordWrite);
  // There is one record per Write call, however the bytes were gathered for sending.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[1].data, (std::vector<uint8_t>{'B', 'C', 'D'}));
  EXPECT_EQ(writes[2].data.size(), big.size());
}

TEST_F(TCPSocketLogTest, ReadsServeExactlyTheAskedBytes) {
  // Many small reads from one burst: each returns and logs exactly its own bytes.
  ASSERT_EQ(pair_.server->Send("0123456789", 10), 10);
  char a[1], b[4], c[5];
  ASSERT_TRUE(socket_.Read(a, 1));
  ASSERT_TRUE(socket_.Read(b, 4));
  ASSERT_TRUE(socket_.Read(c, 5));
  EXPECT_EQ(std::string(b, 4), "1234");
  EXPECT_EQ(std::string(c, 5), "56789");
  const auto reads = RecordsOfType(Log(), BinLogger::kRecordRead);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[2].data.size(), 5u);
}

TEST_F(TCPSocketLogTest, UnlockReportsAMessageThatCouldNotBeSent) {
  // A peer that closes with bytes it never read resets the connection at once (no orderly end
  // that would read as readable before the reset): once it reads as readable, the reset is here.
  socket_.Lock();
  ASSERT_TRUE(socket_.Write("x", 1));
  ASSERT_TRUE(socket_.Unlock());
  ASSERT_EQ(pair_.server->WaitReadable(5000), 1);
  pair_.server.reset();
  // A timeout here would mean the reset was never seen, so the failure checked next would prove
  // nothing.
  ASSERT_NE(socket_.Wait(5000), kWaitTimeout);
  socket_.Lock();
  (void)socket_.Write("ping", 4);
  EXPECT_FALSE(socket_.Unlock());
}

TEST_F(TCPSocketLogTest, WaitAndTimedReads) {
  EXPECT_EQ(socket_.Wait(20), kWaitTimeout);
  ASSERT_EQ(pair_.server->Send("ab", 2), 2);
  EXPECT_EQ(socket_.Wait(5000), kWaitReady);
  char buffer[4];
  // The next read expects exactly "wxyz", which shows the two bytes seen here do not carry over
  // into it.
  EXPECT_EQ(socket_.ReadTimed(buffer, 4, 50), kWaitTimeout);  // only two arrive
  ASSERT_EQ(pair_.server->Send("wxyz", 4), 4);
  EXPECT_EQ(socket_.ReadTimed(buffer, 4, 5000), kWaitReady);
  EXPECT_EQ(std::string(buffer, 4), "wxyz");
  pair_.server->Close();
  // A closed peer gives kWaitError, not a timeout.
  EXPECT_EQ(socket_.ReadTimed(buffer, 1, 5000), kWaitError);
}

TEST_F(TCPSocketLogTest, AttachReplacesAndClosesTheEarlierTransport) {
  LoopbackPair second = LoopbackPair::Make();
  socket_.Attach(std::move(second.client));
  char byte;
  // Zero bytes from Receive means the server side saw an orderly close.
  EXPECT_EQ(pair_.server->Receive(&byte, 1), 0) << "the first connection was not closed";
  ASSERT_TRUE(socket_.Write("k", 1));
  EXPECT_EQ(ReceiveString(*second.server, 1), "k");
}

// Attach waits for the message being written: it goes whole to the connection it was begun
// on, and the next one to the new connection.
TEST_F(TCPSocketLogTest, AMessageBegunBeforeAttachGoesWholeToTheOldConnection) {
  LoopbackPair second = LoopbackPair::Make();
  socket_.Lock();
  EXPECT_TRUE(socket_.Write("old", 3));
  std::atomic<bool> attached{false};
  std::thread attacher([&] {
    socket_.Attach(std::move(second.client));
    attached.store(true);
  });
  EXPECT_TRUE(socket_.Write("-half", 5));
  // The message is still open, so Attach on the other thread must still be waiting.
  EXPECT_FALSE(attached.load());
  EXPECT_TRUE(socket_.Unlock());
  attacher.join();
  EXPECT_EQ(ReceiveString(*pair_.server, 8), "old-half");
  socket_.Lock();
  EXPECT_TRUE(socket_.Write("new", 3));
  EXPECT_TRUE(socket_.Unlock());
  EXPECT_EQ(ReceiveString(*second.server, 3), "new");
}

TEST_F(TCPSocketLogTest, DetachFromAnotherThreadEndsAWaitWithoutLimit) {
  // The wait runs on another thread. Detach is called only once that call is blocked, so this
  // tests ending a wait already under way.
  testsupport::ThreadedCall<int> wait([&] { return socket_.Wait(kInfiniteMs); });
  EXPECT_TRUE(wait.WaitUntilBlockedIn(testsupport::kPollCalls));
  socket_.Detach();
  const int waited = wait.Get();
  char byte;
  // Either the wait itself reports the error, or it returned some other result and the socket no
  // longer reads.
  EXPECT_TRUE(waited == kWaitError || !socket_.Read(&byte, 1));
  EXPECT_FALSE(socket_.Read(&byte, 1));
}

TEST_F(TCPSocketLogTest, MessagesFromTwoThreadsNeverInterleave) {
  constexpr int kMessages = 300;
  auto writer = [&](char letter) {
    for (int i = 0; i < kMessages; ++i) {
      socket_.Lock();
      // Each message is four copies of one letter, so any mixing between threads shows as a mixed
      // block.
      for (int piece = 0; piece < 4; ++piece) EXPECT_TRUE(socket_.Write(&letter, 1));
      EXPECT_TRUE(socket_.Unlock());
    }
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  // Receiving begins while both writers are still running. The total is 2 × 300 × 4 = 2400 bytes.
  const std::string all = ReceiveString(*pair_.server, 2 * kMessages * 4);
  a.join();
  b.join();
  ASSERT_EQ(all.size(), static_cast<size_t>(2 * kMessages * 4));
  // Every aligned 4-byte block must be a single letter. The offset is printed when a block fails.
  for (size_t i = 0; i < all.size(); i += 4) EXPECT_EQ(all.substr(i, 4), std::string(4, all[i])) << i;
}

// A folder where the log file is expected: the connection goes on unlogged, and standard
// error says which log could not be opened and why.
TEST(TCPSocketLogFailureTest, UnopenableLogIsReportedAndTheConnectionWorks) {
  ScopedStateHome state;
  ASSERT_TRUE(BinLogger::SetMarker(true));
  TCPSocket socket;
  const std::string path = BinLogger::LogFilePath(socket.LogId());
  // A directory at the log's path makes opening the log fail.
  ASSERT_TRUE(std::filesystem::create_directory(path));
  LoopbackPair pair = LoopbackPair::Make();
  ::testing::internal::CaptureStderr();
  socket.Attach(std::move(pair.client));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // "Is a directory" is the standard error text for opening a directory as a file on POSIX
  // systems.
  EXPECT_EQ(err, "Protocol log: unable to open " + path + ": Is a directory\n");
  EXPECT_FALSE(socket.Logger().IsOpen());
  EXPECT_TRUE(socket.Write("ping", 4));
  EXPECT_EQ(ReceiveString(*pair.server, 4), "ping");
  // Nothing was written into the directory.
  EXPECT_TRUE(std::filesystem::is_empty(path));
}

}  // namespace
