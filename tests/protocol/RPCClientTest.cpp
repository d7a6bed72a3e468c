// The RPC client end to end on loopback: a real server (LoopbackLoggerServer) on one side, the
// process's client stack (KestruneRPCCli, dispatcher, headless window side) on the other.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackLoggerServer.h"
#include "ProtocolTestSupport.h"
#include "RpcTestSupport.h"
#include "foundation/Win32Event.h"
#include "protocol/HeadlessClientPump.h"
#include "protocol/KestruneRPCCli.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

using namespace testsupport;

class RPCClientTest : public ::testing::Test {
 protected:

  void SetUp() override { ASSERT_TRUE(pump_.Start(dispatcher_)); }

  void StartServer(LoopbackLoggerServer::Options options = {}) {
    server_ = std::make_unique<LoopbackLoggerServer>(std::move(options));
    ASSERT_NE(server_->Port(), 0);
  }

  // Answers as the document does: log in, list, attach to the first archive, read the index.
  void ActLikeTheDocument() {
    target_.On("OnConnect", [this](const std::string&) { (void)Encoder().Connect("operator", "Zq3_digest"); });
    target_.On("ConnectResult 0", [this](const std::string&) { (void)Encoder().ArchiveListRequest(1); });
    target_.On("ArchiveListEnd", [this](const std::string&) { (void)Encoder().AttachToArchive("Studio A"); });
    target_.On("AttachToArchiveResult 0", [this](const std::string&) {
      (void)Encoder().IndexRequest(133'000'000'000'000'000, 133'000'864'000'000'000);
    });
  }
  // Installs the sink and opens the audio gate when a stream is announced.
  void AcceptAudio() {
    target_.On("AudioBegin", [this](const std::string&) {
      dispatcher_.SetAudioSink(&sink_);
      client_.RequestStartAudio();
    });
  }

  // The client's connection thread sleeps in one of `calls`.
  static bool WaitUntilConnectionThreadBlocksIn(const std::vector<long>& calls) {
    return WaitUntilAThreadBlocksIn(::getpid(), "TCPClientBase", calls);
  }
  // Everything queued for the window side by now has been run on the target: a marker queued
  // behind it arrives (the queue keeps its order).
  bool DeliverEverythingQueued() {
    const size_t markers = target_.Count("ServerVersionResult 77 77 77 77");
    return dispatcher_.Encoder().ServerVersionResult(77, 77, 77, 77) &&
           target_.WaitFor("ServerVersionResult 77 77 77 77", markers + 1);
  }

  IServer& Encoder() { return client_.GetEncoder(); }
  bool ConnectToServer() { return client_.Connect(server_->Address().c_str(), KestruneRPCCli::kDefaultPort); }

  std::unique_ptr<LoopbackLoggerServer> server_;
  ClientDispatcher dispatcher_;
  RecordingClient2 target_;
  CountingSink sink_;
  HeadlessClientPump pump_{target_};
  KestruneRPCCli client_{dispatcher_};
};

TEST_F(RPCClientTest, WholeConversationArrivesInOrderOnTheWindowThread) {
  StartServer();
  ActLikeTheDocument();
  AcceptAudio();
  ASSERT_TRUE(ConnectToServer());
  ASSERT_TRUE(target_.WaitFor("ArchiveIndexEnd"));
  EXPECT_EQ(client_.GetIndexItemCount(), 3u);

  // Unasked messages at any point, and a new segment that is not counted.
  ASSERT_TRUE(server_->Inject([](ClientEnc& e) {
    EXPECT_TRUE(e.ArchiveIndexNewItem(133'000'100'000'000'000, 5000, true));
    EXPECT_TRUE(e.ServerVersionResult(1, 2, 3, 4));
    EXPECT_TRUE(e.ArchiveStatus(1ull << 40, 7, 8, 9, 10));
    EXPECT_TRUE(e.AudioError(0, nullptr));
  }));
  ASSERT_TRUE(Encoder().AudioRequest(133'000'000'000'000'000, 0, 10'000));
  ASSERT_TRUE(target_.WaitFor("AudioEnd"));
  EXPECT_EQ(client_.GetIndexItemCount(), 3u);

  const std::vector<std::string> expected = {
      "OnConnectInit",
      "OnConnect",
      "ConnectResult 0 (null)",
      "ArchiveListBegin 0 (null)",
      "ArchiveListItem Studio A",
      "ArchiveListItem Studio B",
      "ArchiveListEnd",
      "AttachToArchiveResult 0 OK",
      "ArchiveIndexBegin 0 OK",
      "ArchiveIndexItem 60000 0",
      "ArchiveIndexItem 60001 0",
      "ArchiveIndexItem 60002 1",
      "ArchiveIndexEnd",
      "ArchiveIndexNewItem 5000 1",
      "ServerVersionResult 1 2 3 4",
      "ArchiveStatus 1099511627776 7 8 9 10",
      "AudioError 0 (null)",
      "AudioBegin 133000000000000000 128 44100 3 1152 417 0 0",
      "AudioEnd",
  };
  EXPECT_EQ(target_.Lines(), expected);
  EXPECT_TRUE(target_.OneThread());
  EXPECT_EQ(sink_.bytes.load(), 10u * 1100u);

  const std::vector<std::string> requests = {"Connect operator", "ArchiveListRequest", "AttachToArchive Studio A",
                                             "IndexRequest", "AudioRequest"};
  EXPECT_EQ(server_->Requests(), requests);

  ASSERT_TRUE(client_.StopAndWait(500));
  EXPECT_EQ(target_.Count("OnConnectionLost"), 0u);
}

// The window thread does not drain: the connection thread takes all 128 messages (items fill
// batches) and then waits at the next one; once draining resumes every item arrives, in order.
TEST_F(RPCClientTest, ConnectionThreadWaitsWhile128MessagesAreOutstanding) {
  constexpr uint32_t kQueuedItems = (Client2MsgEnc::kPoolSize - 1) * Client2Msg::kBatchLimit;
  constexpr uint32_t kItems = kQueuedItems + 300;
  LoopbackLoggerServer::Options options;
  options.indexItems = kItems;
  StartServer(options);
  ASSERT_TRUE(ConnectToServer());
  ASSERT_TRUE(target_.WaitFor("OnConnect"));
  pump_.Pause();
  ASSERT_TRUE(Encoder().IndexRequest(0, 1));

  ASSERT_TRUE(WaitUntil([&] { return pump_.Queue().GetCount() == Client2MsgEnc::kPoolSize; }));
  ASSERT_TRUE(WaitUntilConnectionThreadBlocksIn(kFutexCalls));  // at the pool, not on its way there
  EXPECT_EQ(pump_.Queue().GetCount(), Client2MsgEnc::kPoolSize);
  EXPECT_EQ(dispatcher_.Encoder().GetFreeCount(), 0u);
  // Begin plus 127 full batches are queued; the next item was read and is held at the pool.
  EXPECT_EQ(client_.GetIndexItemCount(), kQueuedItems + 1);

  pump_.Resume();
  ASSERT_TRUE(target_.WaitFor("ArchiveIndexEnd"));
  const std::vector<std::string> lines = target_.Lines();
  ASSERT_EQ(lines.size(), 2u + 1u + kItems + 1u);
  EXPECT_EQ(lines[2], "ArchiveIndexBegin 0 OK");
  for (uint32_t i = 0; i < kItems; ++i)
    ASSERT_EQ(lines[3 + i], "ArchiveIndexItem " + std::to_string(60000 + i) + " " + std::to_string(i % 3 == 2));
  EXPECT_EQ(client_.GetIndexItemCount(), kItems);
  EXPECT_TRUE(WaitUntil([&] { return dispatcher_.Encoder().GetFreeCount() == Client2MsgEnc::kPoolSize; }));
}

// Stopping must not depend on the window thread: a connection thread held at the pool lets go.
TEST_F(RPCClientTest, StopWhileHeldByThePoolEndsWithoutTheWindowThread) {
  LoopbackLoggerServer::Options options;
  // More than 128 full batches.
  options.indexItems = Client2MsgEnc::kPoolSize * Client2Msg::kBatchLimit;
  StartServer(options);
  pump_.Pause();
  ASSERT_TRUE(ConnectToServer());
  ASSERT_TRUE(WaitUntil([&] { return client_.GetInstance().GetEncoder() != nullptr; }));
  ASSERT_TRUE(Encoder().IndexRequest(0, 1));
  ASSERT_TRUE(WaitUntil([&] { return dispatcher_.Encoder().GetFreeCount() == 0; }));
  EXPECT_TRUE(client_.StopAndWait(500));
  EXPECT_FALSE(client_.IsBusy());
  pump_.Resume();
  ASSERT_TRUE(WaitUntil([&] { return pump_.Queue().GetCount() == 0; }));
  EXPECT_EQ(target_.Count("OnConnectionLost"), 0u);
}

TEST_F(RPCClientTest, PingIsAnsweredWhileAudioFlows) {
  LoopbackLoggerServer::Options options;
  options.audioPieces = 40;
  options.pingDuringAudio = true;
  StartServer(options);
  AcceptAudio();
  ASSERT_TRUE(ConnectToServer());
  ASSERT_TRUE(target_.WaitFor("OnConnect"));
  ASSERT_TRUE(Encoder().AudioRequest(5, 0, 1000));
  ASSERT_TRUE(target_.WaitFor("AudioEnd"));
  EXPECT_EQ(server_->Pongs(), 1u);
  EXPECT_EQ(sink_.bytes.load(), 40u * 1100u);
  const std::vector<std::string> requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1], "Pong");
}

// Nobody opens the audio gate: the connection thread waits after AudioBegin; a window-side
// RequestStartAudio followed by a stop ends it without a lost-connection report, and a stop
// alone does too.
TEST_F(RPCClientTest, StopWhileWaitingInAudioBegin) {
  StartServer();
  for (bool releaseFirst : {true, false}) {
    SCOPED_TRACE(releaseFirst);
    const size_t begins = target_.Count("AudioBegin");
    ASSERT_TRUE(ConnectToServer());
    ASSERT_TRUE(target_.WaitFor("OnConnect", begins + 1));
    ASSERT_TRUE(Encoder().AudioRequest(5, 0, 1000));
    ASSERT_TRUE(target_.WaitFor("AudioBegin", begins + 1));
    ASSERT_TRUE(WaitUntilConnectionThreadBlocksIn(kFutexCalls));  // at the gate
    EXPECT_TRUE(client_.IsBusy());
    if (releaseFirst) client_.RequestStartAudio();
    EXPECT_TRUE(client_.StopAndWait(500));
    EXPECT_FALSE(client_.IsBusy());
  }
  ASSERT_TRUE(DeliverEverythingQueued());
  EXPECT_EQ(target_.Count("OnConnectionLost"), 0u);
  EXPECT_EQ(sink_.bytes.load(), 0u);
}

// After RequestStopAudio the rest of a stream is dropped; the next released stream flows.
TEST_F(RPCClientTest, AudioDataIsDroppedWhileTheGateIsBlocked) {
  LoopbackLoggerServer::Options options;
  options.audioPieces = 4;
  StartServer(options);
  ASSERT_TRUE(ConnectToServer());
  ASSERT_TRUE(target_.WaitFor("OnConnect"));
  dispatcher_.SetAudioSink(&sink_);
  client_.RequestStopAudio();
  // Data without any AudioBegin meets a blocked gate.
  ASSERT_TRUE(server_->Inject([](ClientEnc& e) {
    const uint8_t bytes[100] = {};
    EXPECT_TRUE(e.AudioData(bytes, sizeof bytes));
    EXPECT_TRUE(e.AudioEnd());
  }));
  ASSERT_TRUE(target_.WaitFor("AudioEnd"));
  EXPECT_EQ(sink_.bytes.load(), 0u);

  target_.On("AudioBegin", [this](const std::string&) { client_.RequestStartAudio(); });
  ASSERT_TRUE(Encoder().AudioRequest(5, 0, 1000));
  ASSERT_TRUE(target_.WaitFor("AudioEnd", 2));
  EXPECT_EQ(sink_.bytes.load(), 4u * 1100u);

  client_.RequestStopAudio();
  ASSERT_TRUE(server_->Inject([](ClientEnc& e) {
    const uint8_t bytes[10] = {};
    EXPECT_TRUE(e.AudioData(bytes, sizeof bytes));
    EXPECT_TRUE(e.AudioEnd());
  }));
  ASSERT_TRUE(target_.WaitFor("AudioEnd", 3));
  EXPECT_EQ(sink_.bytes.load(), 4u * 1100u);
}

// Whatever breaks the message stream ends the connection with OnConnectionLost.
TEST_F(RPCClientTest, BrokenMessagesEndTheConnection) {
  struct Case {
    const char* name;
    std::function<void(ClientEnc&)> send;
  };
  const std::string text257(257, 'x');
  const std::string name32(32, 'n');
  const std::vector<uint8_t> audio1101(1101);
  // Raw bytes as one message, for what the encoder would never write.
  auto raw = [](std::vector<uint8_t> bytes) {
    return [bytes](ClientEnc& e) {
      e.Device().Lock();
      (void)e.Device().Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
      (void)e.Device().Unlock();
    };
  };
  auto unchecked = [](ServerMessage id, std::vector<FieldValue> values) {
    return [id, values](ClientEnc& e) { EXPECT_TRUE(e.WriteUnchecked(id, values.data())); };
  };
  const std::vector<Case> cases = {
      {"identifier 18", raw({18})},
      {"wrong tag", raw({14, 0x49, 0, 0, 0, 0})},
      {"text of 257", unchecked(ServerMessage::kConnectResult, {FieldValue::Number(1), FieldValue::Text(text257.c_str())})},
      {"archive name of 32", unchecked(ServerMessage::kArchiveListItem, {FieldValue::Text(name32.c_str())})},
      {"audio of 1101", unchecked(ServerMessage::kAudioData, {FieldValue::Bytes(audio1101.data(), 1101)})},
      {"server hangs up", [this](ClientEnc&) { server_->DropConnection(); }},
  };
  StartServer();
  size_t lost = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ConnectToServer());
    ASSERT_TRUE(server_->Inject([&](ClientEnc& e) {
      EXPECT_TRUE(e.ConnectResult(0, std::string(256, 'y').c_str()));  // the longest text is fine
      c.send(e);
    }));
    ASSERT_TRUE(target_.WaitFor("OnConnectionLost", ++lost));
    ASSERT_TRUE(WaitUntil([&] { return !client_.IsBusy(); }));
    ASSERT_TRUE(client_.StopAndWait(500));
    server_->DropConnection();
  }
  EXPECT_EQ(target_.Count("ConnectResult 0 " + std::string(256, 'y')), cases.size());
}

TEST_F(RPCClientTest, FailedAndRefusedConnects) {
  struct Case {
    const char* name;
    LoopbackLoggerServer::Mode mode;
    bool serverUp;
    const char* expected;
  };
  const Case cases[] = {
      {"nobody listens", LoopbackLoggerServer::Mode::kNormal, false, "OnConnectFailed"},
      {"closed before the reply", LoopbackLoggerServer::Mode::kCloseBeforeReply, true, "OnConnectionRefused"},
      {"wrong answer", LoopbackLoggerServer::Mode::kWrongAnswer, true, "OnConnectFailed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackLoggerServer::Options options;
    options.mode = c.mode;
    StartServer(options);
    const std::string address = server_->Address();
    if (!c.serverUp) server_.reset();
    const size_t before = target_.Lines().size();
    ASSERT_TRUE(client_.Connect(address.c_str(), 9020));
    ASSERT_TRUE(WaitUntil([&] { return target_.Lines().size() == before + 2; }));
    ASSERT_TRUE(WaitUntil([&] { return !client_.IsBusy(); }));
    const std::vector<std::string> lines = target_.Lines();
    EXPECT_EQ(lines[before], "OnConnectInit");
    EXPECT_EQ(lines[before + 1], c.expected);
  }
  // A stop while the server has not answered the handshake ends the attempt as refused.
  {
    LoopbackLoggerServer::Options options;
    options.mode = LoopbackLoggerServer::Mode::kStallHandshake;
    StartServer(options);
    const size_t refused = target_.Count("OnConnectionRefused");
    ASSERT_TRUE(ConnectToServer());
    ASSERT_TRUE(WaitUntil([&] { return server_->HelloSeen(); }));  // the client waits for the reply
    EXPECT_TRUE(client_.StopAndWait(500));
    EXPECT_TRUE(target_.WaitFor("OnConnectionRefused", refused + 1));
  }
  // Addresses that cannot be resolved fail the same way (port 0; a name too long to look up).
  const std::string longName(80, 'h');
  for (const char* address : {"127.0.0.1:0", longName.c_str()}) {
    const size_t failed = target_.Count("OnConnectFailed");
    ASSERT_TRUE(client_.Connect(address, 9020)) << address;
    EXPECT_TRUE(target_.WaitFor("OnConnectFailed", failed + 1)) << address;
    ASSERT_TRUE(WaitUntil([&] { return !client_.IsBusy(); }));
  }
  EXPECT_EQ(target_.Count("OnConnect"), 0u);
}

TEST_F(RPCClientTest, ConnectIsRefusedWhileConnectedOrForOverlongHosts) {
  StartServer();
  EXPECT_FALSE(client_.Connect(std::string(256, 'h').c_str(), 9020));
  EXPECT_FALSE(client_.Connect(nullptr, 9020));
  EXPECT_EQ(target_.Lines().size(), 0u);

  ASSERT_TRUE(ConnectToServer());
  ASSERT_TRUE(target_.WaitFor("OnConnect"));
  EXPECT_FALSE(ConnectToServer());
  // The running connection is untouched.
  ASSERT_TRUE(Encoder().ArchiveListRequest(1));
  ASSERT_TRUE(target_.WaitFor("ArchiveListEnd"));
  EXPECT_EQ(server_->Connections(), 1u);
  EXPECT_EQ(target_.Count("OnConnectInit"), 1u);
  ASSERT_TRUE(client_.StopAndWait(500));

  // 255 characters are accepted (and fail only at resolving).
  ASSERT_TRUE(client_.Connect(std::string(255, 'h').c_str(), 9020));
  EXPECT_TRUE(target_.WaitFor("OnConnectFailed"));
}

// The protocol log across two connections of one client: the second's seeds land in the log
// that the first (lost) connection left open, before its closing record; after a stop they
// are not recorded at all.
TEST_F(RPCClientTest, ProtocolLogRecordsConnectionsAndSeeds) {
  ScopedStateHome state;
  StartServer();
  ASSERT_TRUE(ConnectToServer());
  ASSERT_TRUE(target_.WaitFor("OnConnect"));
  const std::string path = BinLogger::LogFilePath(client_.Socket().LogId());
  EXPECT_FALSE(std::filesystem::exists(path));  // no marker, no log
  ASSERT_TRUE(client_.StopAndWait(500));

  ASSERT_TRUE(BinLogger::SetMarker(true));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ConnectToServer());
    ASSERT_TRUE(target_.WaitFor("OnConnect", static_cast<size_t>(i) + 2));
    ASSERT_TRUE(Encoder().ArchiveListRequest(1));
    ASSERT_TRUE(target_.WaitFor("ArchiveListEnd", static_cast<size_t>(i) + 1));
    server_->DropConnection();
    ASSERT_TRUE(target_.WaitFor("OnConnectionLost", static_cast<size_t>(i) + 1));
    ASSERT_TRUE(WaitUntil([&] { return !client_.IsBusy(); }));
  }
  ASSERT_TRUE(client_.StopAndWait(500));
  ASSERT_TRUE(ConnectToServer());  // after a stop: no log open when the seeds are set
  ASSERT_TRUE(target_.WaitFor("OnConnect", 4));
  ASSERT_TRUE(client_.StopAndWait(500));

  std::vector<int32_t> types;
  for (const LogRecord& r : ReadLog(path)) {
    if (types.empty() || types.back() != r.type || (r.type != 1 && r.type != 2)) types.push_back(r.type);
  }
  const std::vector<int32_t> expected = {-15, 1, 2, 3, 4, -16, -15, 1, 2, -16, -15, -16};
  EXPECT_EQ(types, expected);
}

// An instance whose OnConnect holds the connection thread until the stop has begun, and whose
// Cancel (part of Stop) waits until that thread has seen the end of the connection.
class HeldInstance : public KestruneRPCCliInst {
 public:
  using KestruneRPCCliInst::KestruneRPCCliInst;

  bool OnConnect() override {
    (void)KestruneRPCCliInst::OnConnect();
    connected.Set();
    (void)cancelled.Wait(10'000);
    return true;
  }
  void Cancel() override {
    KestruneRPCCliInst::Cancel();
    cancelled.Set();
    (void)cleared.Wait(10'000);
  }
  void ClearConnection() override {
    KestruneRPCCliInst::ClearConnection();
    cleared.Set();
  }

  Win32Event connected{true, false};
  Win32Event cancelled{true, false};
  Win32Event cleared{true, false};
};

// The server has hung up while the connection thread was busy; a stop then comes. The read
// loop meets the hung-up socket after the stop began: that is the stop, never a lost
// connection.
TEST_F(RPCClientTest, StopIsNeverFollowedByConnectionLost) {
  StartServer();
  RPCClient<HeldInstance, ClientDec, ServerEnc> client(50, dispatcher_);
  ASSERT_TRUE(client.Connect(server_->Address().c_str(), KestruneRPCCli::kDefaultPort));
  ASSERT_EQ(client.GetInstance().connected.Wait(10'000), kWaitReady);
  ASSERT_TRUE(server_->Inject([](ClientEnc&) {}));
  server_->DropConnection();
  EXPECT_TRUE(client.StopAndWait(10'000));
  EXPECT_EQ(client.GetInstance().cleared.Wait(0), kWaitReady);
  ASSERT_TRUE(target_.WaitFor("OnConnect"));
  // Whatever the connection thread queued is in the queue before its worker went idle.
  ASSERT_TRUE(WaitUntil([&] { return pump_.Queue().GetCount() == 0; }));
  EXPECT_EQ(target_.Count("OnConnectionLost"), 0u);
}

// A client whose connection thread sends a request between the handshake of a new connection
// and the start of its read loop, as a window thread might at that moment.
class RequestOnReconnect : public KestruneRPCCli {
 public:
  using KestruneRPCCli::KestruneRPCCli;
  std::atomic<bool> sendEarly{false};

 protected:
  void RunConnection(std::shared_ptr<DataTransport> transport, const InetAddress& peer) override {
    if (sendEarly.load()) (void)GetEncoder().ArchiveListRequest(1);
    KestruneRPCCli::RunConnection(std::move(transport), peer);
  }
};

// The old connection was lost but its socket is still attached. A request sent while the new
// one is being set up goes out (or fails) with the old keystream on the old socket; the new
// connection's keystream starts untouched, so the server reads its first request right.
TEST_F(RPCClientTest, ARequestDuringReconnectLeavesTheNewKeystreamAlone) {
  StartServer();
  RequestOnReconnect client(dispatcher_);
  ASSERT_TRUE(client.Connect(server_->Address().c_str(), KestruneRPCCli::kDefaultPort));
  ASSERT_TRUE(target_.WaitFor("OnConnect"));
  ASSERT_TRUE(server_->Inject([](ClientEnc& e) {  // a malformed message ends the connection
    const uint8_t bad = static_cast<uint8_t>(kServerToClientCount);
    e.Device().Lock();
    (void)e.Device().Write(&bad, 1);
    (void)e.Device().Unlock();
  }));
  ASSERT_TRUE(target_.WaitFor("OnConnectionLost"));
  ASSERT_TRUE(WaitUntil([&] { return !client.IsBusy(); }));
  server_->DropConnection();

  client.sendEarly.store(true);
  target_.On("OnConnect", [&](const std::string&) { (void)client.GetEncoder().Connect("operator", "Zq3_digest"); });
  ASSERT_TRUE(client.Connect(server_->Address().c_str(), KestruneRPCCli::kDefaultPort));
  ASSERT_TRUE(target_.WaitFor("ConnectResult"));
  const std::vector<std::string> requests = server_->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), "Connect operator");
  ASSERT_TRUE(client.StopAndWait(500));
}

}  // namespace
