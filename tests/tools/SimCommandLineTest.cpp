// The simulator's command line: refusals of bad options and of what cannot be served, a clean
// stop on SIGTERM, and the demo archive set it builds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "SimTestSupport.h"
#include "archivefile/Mp3CbrStream.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"

using namespace kestrune;

namespace fs = std::filesystem;
using namespace simtest;

namespace {

class SimCommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The case that passes fifo_ to --users needs a real FIFO here. A reader that opened it would
    // wait for a writer, and the 60-second timeout in Run is what bounds such a hang.
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    // The empty file is grown to 2 << 20 = 2,097,152 bytes, which is twice the 1,048,576-byte
    // limit named in the huge_ case. huge_ must name this same "huge-users" file.
    std::filesystem::resize_file(scratch_.Write("huge-users", ""), 2 << 20);
  }

  // Exit status and standard error of one run; a run that does not end within a bounded
  // time fails with the status of `timeout`.
  std::pair<int, std::string> Run(const std::vector<std::string>& args) {
    // timeout sends SIGKILL to the simulator if it runs past 60 seconds. The binary path is built
    // by string-literal concatenation with KESTRUNE_BINARY_DIR.
    std::vector<std::string> argv = {"timeout", "-s", "KILL", "60", KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim"};
    argv.insert(argv.end(), args.begin(), args.end());
    const testsupport::ToolRun run = testsupport::RunTool(scratch_, argv);
    // Standard output is kept for checks on what a run printed, such as the --help text below.
    out_ = run.out;
    return {run.exitCode, run.err};
  }

  // Declared first so that it is built before dir_, fifo_ and huge_, whose initializers call it.
  testsupport::ScratchDir scratch_{"sim-cli"};
  std::string dir_ = scratch_.Path(".");
  std::string fifo_ = scratch_.Path("users-fifo");
  std::string huge_ = scratch_.Path("huge-users");
  std::string out_;
};

TEST_F(SimCommandLineTest, BadCommandLinesAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // Status 2 marks a command line refused while it is parsed. Status 1 marks a well-formed one
  // whose archives, users file, live archive or synthetic archive cannot be used. Those cases add
  // a usable --listen on port 0, so the named input is the only problem.
  const Case cases[] = {
      {{"--bogus"}, 2, "unknown option"},
      {{"--listen", "127.0.0.1"}, 2, "HOST:PORT"},
      {{"--max-clients", "0"}, 2, "--max-clients"},
      {{"--ping-interval", "-1"}, 2, "--ping-interval"},
      {{"--fault", "nonsense"}, 2, "unknown fault"},
      {{"--fault", "close-after"}, 2, "message count"},
      {{"--users"}, 2, "needs a value"},
      {{"--listen", "127.0.0.1:0", "--archives", "/nonexistent/dir"}, 1, "cannot read the archives folder"},
      {{"--listen", "127.0.0.1:0", "--users", "/nonexistent/users"}, 1, "cannot open the users file"},
      {{"--listen", "127.0.0.1:0", "--live-interval", "1", "--live-archive", "Nope"}, 1, "no live archive"},
      {{"--listen", "127.0.0.1:0", "--synthetic-archive", "Big:x"}, 1, "NAME:COUNT"},
      {{"--handshake-timeout", "0"}, 2, "--handshake-timeout"},
      // Input that is not a regular file, or too large, is refused before it is read.
      {{"--listen", "127.0.0.1:0", "--users", "/dev/zero"}, 1, "users file /dev/zero: not a regular file"},
      {{"--listen", "127.0.0.1:0", "--users", fifo_}, 1, "not a regular file"},
      {{"--listen", "127.0.0.1:0", "--users", huge_}, 1, "larger than 1048576 bytes"},
      {{"--listen", "127.0.0.1:0", "--email-settings", "/dev/zero"}, 1, "email settings file /dev/zero: not a regular"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const auto [status, err] = Run(c.args);
    EXPECT_EQ(status, c.status);
    // A case matches when its phrase appears anywhere in standard error, which is printed on
    // failure.
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  // --help succeeds, and its usage text goes to standard output rather than standard error.
  const auto [status, err] = Run({"--help"});
  EXPECT_EQ(status, 0);
  EXPECT_NE(out_.find("--make-demo DIR"), std::string::npos);
}

TEST_F(SimCommandLineTest, PortFileAndSyntheticArchive) {
  SimProcess sim(dir_, {"--port-file", scratch_.Path("port"), "--synthetic-archive", "Big:1000"});
  // The port file holds the listening port and a newline, and must agree with the port the
  // simulator logged.
  EXPECT_EQ(ReadText(scratch_.Path("port")), std::to_string(sim.Port()) + "\n");
  SimClient client(sim.Port());
  client.LogIn("demo", "demo");
  client.Attach("Big");
  ASSERT_TRUE(client.Server().IndexRequest(0, INT64_MAX));
  Msg m;
  int items = 0;
  int64_t lastStart = 0;
  while (client.Next(m) && m.id != kIndexEnd) {
    if (m.id != kIndexItem) continue;
    ++items;
    // numbers[0] of an index item is its start in ticks, so lastStart ends as the start of the
    // last of the 1000 items.
    lastStart = int64_t(m.numbers[0]);
  }
  EXPECT_EQ(items, 1000);
  // The synthetic items are listed in the index, yet audio for the last one is answered with an
  // AudioError.
  ASSERT_TRUE(client.Server().AudioRequest(lastStart, 0, 1000));
  ASSERT_TRUE(client.Next(m));
  EXPECT_EQ(m.id, kAudioError);
  // 0 means the simulator left on SIGTERM by itself; Stop gives -1 when it had to be killed.
  EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(SimCommandLineTest, DemoArchivesSpeakAndAreServed) {
  const auto [status, err] = Run({"--make-demo", scratch_.Path("demo"), "--demo-days", "1"});
  ASSERT_EQ(status, 0) << err;
  SimProcess sim(dir_, {"--archives", scratch_.Path("demo"), "--users", scratch_.Path("demo/users.txt")});
  // No warning means every file in the generated set was taken up without complaint.
  EXPECT_EQ(sim.Log().find("warning"), std::string::npos) << sim.Log();
  SimClient client(sim.Port());
  client.LogIn("demo", "demo");
  client.Attach("Studio A");
  ASSERT_TRUE(client.Server().IndexRequest(0, INT64_MAX));
  Msg m, item;
  while (client.Next(m) && m.id != kIndexEnd)
    if (m.id == kIndexItem) item = m;
  // This fails when the index had no items at all.
  ASSERT_EQ(item.id, kIndexItem);
  EXPECT_GE(item.numbers[1], 19000u);  // at least two ten-second announcements
  // Ten seconds in is the start of the second announcement.
  ASSERT_TRUE(client.Server().AudioRequest(int64_t(item.numbers[0]), 10000, 1000));
  ASSERT_TRUE(client.Next(m));
  ASSERT_EQ(m.id, kAudioBegin);
  EXPECT_EQ(m.numbers[1], 16u);     // kbit/s
  EXPECT_EQ(m.numbers[2], 16000u);  // Hz
  ASSERT_TRUE(client.Next(m));
  ASSERT_EQ(m.id, kAudioData);
  Mp3CbrFrameHeader header;
  // Parsing the first data piece as a frame header shows the stretch starts on a frame.
  EXPECT_TRUE(Mp3CbrFrameHeader::Parse(m.data, header)) << "not cut at a frame";
}

}  // namespace
