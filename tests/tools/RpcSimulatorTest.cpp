// The player's client stack (KestruneRPCCli, dispatcher, headless window side) against the
// logger server simulator running as a child process on loopback: the whole conversation
// with real MP3 segments, the simulator's fault injections, pings during audio, the client
// limit, and the probe command.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "SimTestSupport.h"
#include "protocol/HeadlessClientPump.h"
#include "protocol/KestruneRPCCli.h"
#include "tests/protocol/ProtocolTestSupport.h"
#include "tests/protocol/RpcTestSupport.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

// The receiving side of one client: its own dispatcher, window side and recorder.
struct ClientSide {
  ClientSide() {
    started = pump.Start(dispatcher);
  }
  ~ClientSide() { (void)client.StopAndWait(1000); }

  // Answers as the document does: log in, list, attach to the first archive, read the index,
  // ask for audio of the first item, and open the gate when it is announced.
  void ActLikeTheDocument(const std::string& user, const std::string& password, int64_t fromTicks, int64_t toTicks,
                          int64_t audioTicks) {
    target.On("OnConnect", [=, this](const std::string&) {
      (void)client.GetEncoder().Connect(user.c_str(), MakeLoginDigest(user, password).c_str());
    });
    target.On("ConnectResult 0", [this](const std::string&) { (void)client.GetEncoder().ArchiveListRequest(1); });
    target.On("ArchiveListItem", [this](const std::string& line) {
      if (archive.empty()) archive = line.substr(16);
    });
    target.On("ArchiveListEnd",
              [this](const std::string&) { (void)client.GetEncoder().AttachToArchive(archive.c_str()); });
    target.On("AttachToArchiveResult 0",
              [=, this](const std::string&) { (void)client.GetEncoder().IndexRequest(fromTicks, toTicks); });
    target.On("ArchiveIndexEnd",
              [=, this](const std::string&) { (void)client.GetEncoder().AudioRequest(audioTicks, 1000, 3000); });
    target.On("AudioBegin", [this](const std::string&) {
      dispatcher.SetAudioSink(&sink);
      client.RequestStartAudio();
    });
  }

  ClientDispatcher dispatcher;
  RecordingClient2 target;
  CountingSink sink;
  HeadlessClientPump pump{target};
  KestruneRPCCli client{dispatcher};
  std::string archive;
  bool started = false;
};

class RpcSimulatorTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string mp3 = mp3fixture::Make("rpc-sim-44k-128", 44100, 2, 6.0, "--cbr -b 128");
    ASSERT_FALSE(mp3.empty()) << "sox or lame failed";
    std::filesystem::create_directories(scratch_.Path("archives/Studio"));
    std::filesystem::copy_file(mp3, scratch_.Path("archives/Studio/2026-12-01_10-00-00.mp3"));
    std::filesystem::copy_file(mp3, scratch_.Path("archives/Studio/2026-12-01_11-00-00_skim.mp3"));
    scratch_.Write("users.txt", "operator:secret\n");
    from_ = simtest::LocalTicks(2026, 12, 1, 0, 0, 0);
    to_ = simtest::LocalTicks(2026, 12, 2, 0, 0, 0);
    first_ = simtest::LocalTicks(2026, 12, 1, 10, 0, 0);
  }

  std::unique_ptr<simtest::SimProcess> StartSim(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--archives", scratch_.Path("archives"), "--users", scratch_.Path("users.txt")};
    args.insert(args.end(), extra.begin(), extra.end());
    auto sim = std::make_unique<simtest::SimProcess>(scratch_.Path(""), args);
    EXPECT_NE(sim->Port(), 0);
    return sim;
  }
  static std::string Address(const simtest::SimProcess& sim) { return "127.0.0.1:" + std::to_string(sim.Port()); }
  // The bytes the simulator reports for its last complete audio send; 0 when none.
  static uint64_t CompleteAudioBytes(const std::string& log) {
    const std::regex end("audio end after (\\d+) bytes \\(complete\\)");
    uint64_t bytes = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), end); it != std::sregex_iterator(); ++it)
      bytes = std::stoull((*it)[1]);
    return bytes;
  }

  testsupport::ScratchDir scratch_{"rpc-sim"};
  int64_t from_ = 0;
  int64_t to_ = 0;
  int64_t first_ = 0;
};

TEST_F(RpcSimulatorTest, WholeConversation) {
  auto sim = StartSim({"--chatty", "--seed", "7"});
  ClientSide side;
  ASSERT_TRUE(side.started);
  side.ActLikeTheDocument("operator", "secret", from_, to_, first_);
  ASSERT_TRUE(side.client.Connect(Address(*sim).c_str(), KestruneRPCCli::kDefaultPort));
  ASSERT_TRUE(side.target.WaitFor("AudioEnd")) << sim->Log();

  std::vector<std::string> lines;
  for (const std::string& l : side.target.Lines())
    if (l.rfind("ArchiveStatus ", 0) != 0 && l.rfind("ServerVersionResult", 0) != 0) lines.push_back(l);
  const std::vector<std::string> expected = {"OnConnectInit",
                                             "OnConnect",
                                             "ConnectResult 0",
                                             "ArchiveListBegin 0",
                                             "ArchiveListItem Studio",
                                             "ArchiveListEnd",
                                             "AttachToArchiveResult 0",
                                             "ArchiveIndexBegin 0",
                                             "ArchiveIndexItem",
                                             "ArchiveIndexItem",
                                             "ArchiveIndexEnd",
                                             "AudioBegin",
                                             "AudioEnd"};
  ASSERT_EQ(lines.size(), expected.size()) << testing::PrintToString(lines);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
  EXPECT_TRUE(std::regex_match(lines[8], std::regex("ArchiveIndexItem 6\\d{3} 0")));
  EXPECT_TRUE(std::regex_match(lines[9], std::regex("ArchiveIndexItem 6\\d{3} 1")));
  EXPECT_EQ(side.client.GetIndexItemCount(), 2u);
  EXPECT_TRUE(side.target.OneThread());
  const uint64_t sent = CompleteAudioBytes(sim->WaitForLog("(complete)"));
  EXPECT_GT(sent, 0u);
  EXPECT_EQ(side.sink.bytes.load(), sent);
}

TEST_F(RpcSimulatorTest, WrongPasswordGetsAResultCodeAndText) {
  auto sim = StartSim();
  ClientSide side;
  side.ActLikeTheDocument("operator", "wrong", from_, to_, first_);
  ASSERT_TRUE(side.client.Connect(Address(*sim).c_str(), KestruneRPCCli::kDefaultPort));
  ASSERT_TRUE(side.target.WaitFor("ConnectResult"));
  const std::vector<std::string> lines = side.target.Lines();
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("ConnectResult [1-9]\\d* .+"))) << lines.back();
}

// Every malformed, over-long or cut-off stream from the server ends the connection with
// OnConnectionLost, wherever in the conversation it comes.
TEST_F(RpcSimulatorTest, ServerFaultsEndTheConnection) {
  for (const char* fault :
       {"bad-tag-after:3", "bad-id-after:5", "long-text", "long-archive-name", "long-audio", "close-after:4"}) {
    SCOPED_TRACE(fault);
    auto sim = StartSim({"--fault", fault});
    ClientSide side;
    side.ActLikeTheDocument("operator", "secret", from_, to_, first_);
    ASSERT_TRUE(side.client.Connect(Address(*sim).c_str(), KestruneRPCCli::kDefaultPort));
    EXPECT_TRUE(side.target.WaitFor("OnConnectionLost")) << testing::PrintToString(side.target.Lines());
    EXPECT_EQ(side.target.Count("AudioEnd"), 0u);
  }
}

TEST_F(RpcSimulatorTest, HandshakeFaultsAndTheClientLimit) {
  {
    auto sim = StartSim({"--fault", "bad-magic"});
    ClientSide side;
    ASSERT_TRUE(side.client.Connect(Address(*sim).c_str(), 9020));
    EXPECT_TRUE(side.target.WaitFor("OnConnectFailed")) << testing::PrintToString(side.target.Lines()) << sim->Log();
  }
  {
    // A server that never answers: a stop during the handshake ends the attempt as refused.
    auto sim = StartSim({"--fault", "stall-handshake"});
    ClientSide side;
    ASSERT_TRUE(side.client.Connect(Address(*sim).c_str(), 9020));
    ASSERT_NE(sim->WaitForLog("never answered"), "");
    // The hello is out: the client's connection thread waits for the reply.
    ASSERT_TRUE(testsupport::WaitUntilAThreadBlocksIn(::getpid(), "TCPClientBase", testsupport::kReceiveCalls));
    EXPECT_TRUE(side.client.StopAndWait(500));
    EXPECT_TRUE(side.target.WaitFor("OnConnectionRefused"));
    EXPECT_EQ(side.target.Count("OnConnectionLost"), 0u);
  }
  {
    // Only a logged-in client counts against the limit.
    auto sim = StartSim({"--max-clients", "1"});
    ClientSide first;
    ClientSide second;
    first.target.On("OnConnect", [&](const std::string&) {
      (void)first.client.GetEncoder().Connect("operator", MakeLoginDigest("operator", "secret").c_str());
    });
    ASSERT_TRUE(first.client.Connect(Address(*sim).c_str(), 9020));
    ASSERT_TRUE(first.target.WaitFor("ConnectResult 0"));
    ASSERT_TRUE(second.client.Connect(Address(*sim).c_str(), 9020));
    EXPECT_TRUE(second.target.WaitFor("OnConnectionRefused"));
  }
}

// With pings every second and the audio slowed to last longer than that, every Ping is
// answered at once (a Pong is one identifier byte in the client's protocol log) and the audio
// still arrives complete: the simulator takes an unasked Pong as "stop", so a stray one shows.
TEST_F(RpcSimulatorTest, PingsAreAnsweredWhileAudioFlows) {
  ScopedStateHome state;
  ASSERT_TRUE(BinLogger::SetMarker(true));
  auto sim = StartSim({"--ping-interval", "1", "--audio-rate", "40"});
  ClientSide side;
  side.ActLikeTheDocument("operator", "secret", from_, to_, first_);
  ASSERT_TRUE(side.client.Connect(Address(*sim).c_str(), 9020));
  ASSERT_TRUE(side.target.WaitFor("AudioEnd", 1, 20)) << sim->Log();
  EXPECT_EQ(side.sink.bytes.load(), CompleteAudioBytes(sim->WaitForLog("(complete)")));
  EXPECT_EQ(sim->Log().find("Pong stops"), std::string::npos);
  ASSERT_TRUE(side.client.StopAndWait(1000));
  size_t pongs = 0;
  for (const LogRecord& r : ReadLog(BinLogger::LogFilePath(side.client.Socket().LogId())))
    pongs += r.type == BinLogger::kRecordWrite && r.data == std::vector<uint8_t>{4};
  EXPECT_GE(pongs, 1u);
}

TEST_F(RpcSimulatorTest, ProbeChecksTheSimulator) {
  auto sim = StartSim();
  const testsupport::ToolRun run =
      testsupport::RunTool(scratch_, {testsupport::KestruneCli(), "probe", Address(*sim), "operator", "secret",
                                      "--from", "2026-12-01 00:00:00", "--to", "2026-12-02 00:00:00", "--audio", "1",
                                      "0", "2000", scratch_.Path("out.mp3")});
  ASSERT_EQ(run.exitCode, 0) << run.err << sim->Log();
  EXPECT_NE(run.out.find("archive Studio\n"), std::string::npos);
  EXPECT_NE(run.out.find("index 2 items\n"), std::string::npos);
  const uint64_t sent = CompleteAudioBytes(sim->WaitForLog("(complete)"));
  EXPECT_NE(run.out.find("audio " + std::to_string(sent) + " bytes\n"), std::string::npos) << run.out;
  EXPECT_EQ(std::filesystem::file_size(scratch_.Path("out.mp3")), sent);
}

}  // namespace
