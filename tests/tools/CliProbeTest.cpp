// Runs the built kestrune-cli probe against a logger server on loopback: the whole check with
// audio, the choice of archive, and the player's failure texts with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ToolRun.h"
#include "tests/protocol/LoopbackLoggerServer.h"

namespace {

using testsupport::ToolRun;

class CliProbeTest : public testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {testsupport::KestruneCli(), "probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunTool(scratch_, argv, {}, "TZ=UTC");
  }
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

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
      {"nobody listens", {}, false, "Connect failed. Plase check the server address and port.\n"},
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
  EXPECT_EQ(silent.err, "No answer from the server for 1 seconds.\n");

  EXPECT_EQ(Run({"127.0.0.1", "operator"}).exitCode, 2);
  EXPECT_EQ(Run({"127.0.0.1", "u", "p", "--from", "yesterday"}).exitCode, 2);
}

}  // namespace
