// Runs the built kestrune-cli probe against a logger server on loopback: the whole check with
// audio, the choice of archive, and the player's failure texts with exit status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/protocol/LoopbackLoggerServer.h"

namespace {

struct ProbeRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CliProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/cli-probe-" + std::to_string(getpid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  ProbeRun Run(const std::vector<std::string>& args) const {
    std::string command = "TZ=UTC " + Quote(KESTRUNE_BINARY_DIR "/tools/kestrune-cli") + " probe";
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >" + Quote(Path("out")) + " 2>" + Quote(Path("err")) + " </dev/null";
    const int status = std::system(command.c_str());
    ProbeRun run;
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = Slurp(Path("out"));
    run.err = Slurp(Path("err"));
    return run;
  }

  std::string dir_;
};

TEST_F(CliProbeTest, ListsArchivesAndIndexAndSavesAudio) {
  LoopbackLoggerServer server;
  const ProbeRun run = Run({server.Address(), "operator", "secret", "--from", "2022-06-01 00:00:00", "--to",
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
  const ProbeRun run = Run({server.Address(), "operator", "secret", "--archive", "Studio B"});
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
    const ProbeRun run = Run({address, "operator", "secret"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message);
  }
  EXPECT_EQ(Run({"127.0.0.1", "operator"}).exitCode, 2);
  EXPECT_EQ(Run({"127.0.0.1", "u", "p", "--from", "yesterday"}).exitCode, 2);
}

}  // namespace
