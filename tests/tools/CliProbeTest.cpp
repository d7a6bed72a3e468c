// Runs the built kestrune-cli probe against a logger server on loopback: the whole check with
// audio, the choice of archive, and the player's failure texts with exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ToolRun.h"
#include "tests/protocol/LoopbackLoggerServer.h"

using namespace protocoltest;

namespace {

using testsupport::ToolRun;

class CliProbeTest : public testing::Test {
 protected:
  // A probe that does not end within a bounded time is killed (and fails its test).
  ToolRun Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"timeout", "-s", "KILL", "60", testsupport::KestruneCli(), "probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunTool(scratch_, argv, {}, "TZ=UTC");
  }
  std::string Path(const std::string& name) const { return scratch_.Path(name); }
  // The files of the scratch folder but the runner's own.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path("")))
      if (entry.path().filename().string().rfind("tool-", 0) != 0) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::ScratchDir scratch_{"cli-probe"};
};

TEST_F(CliProbeTest, ListsArchivesAndIndexAndSavesAudio) {
  LoopbackLoggerServer server;
  const ToolRun run = Run({server.Address(), "operator", "secret", "--from", "2022-06-01 00:00:00", "--to",
                            "2022-06-02 00:00:00", "--audio", "1", "500", "1000", Path("stretch.mp3")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::regex expected(
      "archive Studio A\n"
      "archive Studio B\n"
      "item \\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d:\\d\\d:\\d\\d-S 60000 0\n"
      "item \\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d:\\d\\d:\\d\\d-S 60001 0\n"
      "item \\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d:\\d\\d:\\d\\d-S 60002 1\n"
      "index 3 items\n"
      "audio 11000 bytes\n");
  EXPECT_TRUE(std::regex_match(run.out, expected)) << run.out;
  EXPECT_EQ(std::filesystem::file_size(Path("stretch.mp3")), 11000u);
  EXPECT_EQ(Files(), std::vector<std::string>{"stretch.mp3"}) << "nothing else is left beside it";
  const std::vector<std::string> requests = {"Connect operator", "ArchiveListRequest", "AttachToArchive Studio A",
                                             "IndexRequest", "AudioRequest"};
  EXPECT_EQ(server.Requests(), requests);
}

TEST_F(CliProbeTest, AttachesToTheNamedArchive) {
  LoopbackLoggerServer server;
  const ToolRun run = Run({server.Address(), "operator", "secret", "--archive", "Studio B"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("index 3 items\n"), std::string::npos);
  EXPECT_EQ(server.Requests().at(2), "AttachToArchive Studio B");
}

TEST_F(CliProbeTest, FailuresPrintThePlayersTextsAndExitWithOne) {
  struct Case {
    const char* name;
    LoopbackServerOptions options;
    bool listening;
    const char* message;
  };
  LoopbackServerOptions denied;
  denied.connectCode = 5;
  LoopbackServerOptions empty;
  empty.archives.clear();
  LoopbackServerOptions refusing;
  refusing.mode = LoopbackServerMode::kCloseBeforeReply;
  const Case cases[] = {
      {"log-in refused", denied, true, "Access denied (5)\n"},
      {"no archives", empty, true,
       "No archives found! Archives may be inactive or you do not have access rights to the active archives.\n"},
      {"connection refused", refusing, true,
       "The server refused the connection! The server connection limit was reached, please try again later.\n"},
      {"nobody listens", {}, false, "Connect failed. Please check the server address and port.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = std::make_unique<LoopbackLoggerServer>(c.options);
    const std::string address = server->Address();
    if (!c.listening) server.reset();
    const ToolRun run = Run({address, "operator", "secret"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message);
  }
  // A server that never answers: the probe gives up after its time-out.
  LoopbackServerOptions stalling;
  stalling.mode = LoopbackServerMode::kStallHandshake;
  LoopbackLoggerServer stalled(stalling);
  const ToolRun silent = Run({stalled.Address(), "operator", "secret", "--timeout", "1"});
  EXPECT_EQ(silent.exitCode, 1);
  EXPECT_EQ(silent.err, "No complete answer from the server within 1 seconds.\n");

  EXPECT_EQ(Run({"127.0.0.1", "operator"}).exitCode, 2);
  EXPECT_EQ(Run({"127.0.0.1", "u", "p", "--from", "yesterday"}).exitCode, 2);
}

// A reply that answers no request the probe made is a failure, not a success; so is a step
// that never completes, however much else the server sends meanwhile.
TEST_F(CliProbeTest, RepliesMustAnswerTheRequestMade) {
  struct Case {
    const char* name;
    const char* request;  // whose answer is replaced
    std::function<bool(ClientEnc&)> answer;
    bool audio;
    const char* err;
  };
  const Case cases[] = {
      {"an index end for a log-in", "Connect", [](ClientEnc& e) { return e.ArchiveIndexEnd(); }, false,
       "The server sent ArchiveIndexEnd, which answers no request.\n"},
      {"an index end without its begin", "IndexRequest", [](ClientEnc& e) { return e.ArchiveIndexEnd(); }, false,
       "The server sent ArchiveIndexEnd, which answers no request.\n"},
      {"an audio end without its begin", "AudioRequest", [](ClientEnc& e) { return e.AudioEnd(); }, true,
       "The server sent AudioEnd, which answers no request.\n"},
      {"chatter instead of an index", "IndexRequest",
       [](ClientEnc& e) {
         // Something every 100 ms for longer than the time-out, but never the index.
         for (int i = 0; i < 40; ++i) {
           if (!e.ServerVersionResult(1, 2, 3, 4)) return false;
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
         return true;
       },
       false, "No complete answer from the server within 1 seconds.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServerOptions options;
    options.answers[c.request] = c.answer;
    LoopbackLoggerServer server(options);
    std::vector<std::string> args = {server.Address(), "operator", "secret", "--timeout", "1"};
    if (c.audio) args.insert(args.end(), {"--audio", "0", "0", "1000", Path("stretch.mp3")});
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Files(), std::vector<std::string>{}) << "no audio file, whole or partial";
  }
}

// Audio past the requested stretch is refused: the probe fails and writes nothing, and an
// earlier file of that name stays as it was.
TEST_F(CliProbeTest, AudioStopsAtTheRequestedLength) {
  LoopbackServerOptions options;
  // 128 kbit/s at 44.1 kHz: 500 ms is 20 groups of 417 bytes; the server sends 100 times that.
  options.answers["AudioRequest"] = [](ClientEnc& e) {
    if (!e.AudioBegin(0, 128, 44100, 3, 1152, 417, false, false)) return false;
    const std::vector<uint8_t> piece(1000, 0x55);
    for (int i = 0; i < 834; ++i)
      if (!e.AudioData(piece.data(), 1000)) return true;  // the probe hung up
    return e.AudioEnd();
  };
  LoopbackLoggerServer server(options);
  scratch_.Write("stretch.mp3", "kept");
  const ToolRun run = Run({server.Address(), "operator", "secret", "--audio", "0", "0", "500", Path("stretch.mp3")});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.err.find("The server sent more audio than the request asked for"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("audio "), std::string::npos) << run.out;
  EXPECT_EQ(Files(), std::vector<std::string>{"stretch.mp3"});
  EXPECT_EQ(testsupport::ReadText(Path("stretch.mp3")), "kept");
}

// Names and messages from the server reach the terminal with their control characters escaped.
TEST_F(CliProbeTest, ServerTextIsPrintedWithControlCharactersEscaped) {
  LoopbackServerOptions options;
  options.archives = {"Studio\x1b]0;owned\x07 A"};
  options.answers["AttachToArchive"] = [](ClientEnc& e) { return e.AttachToArchiveResult(4, "No\r\x1b[2Jway"); };
  LoopbackLoggerServer server(options);
  const ToolRun run = Run({server.Address(), "operator", "secret"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "archive Studio\\x1b]0;owned\\x07 A\n");
  EXPECT_EQ(run.err, "No\\x0d\\x1b[2Jway (4)\n");
  EXPECT_EQ(server.Requests().at(2), "AttachToArchive Studio\x1b]0;owned\x07 A");
}

}  // namespace
