// kestrune-cli save: the player's cue-list save run from the command line against the
// simulator; the file read back with `ap3 list` and `ap3 extract` against what `probe` fetches
// of the same stretches; Ctrl+C and a file size limit in the middle of a save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/RelativeTime.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Wait.h"
#include "tests/tools/SimTestSupport.h"

namespace {

using testsupport::KestruneCli;
using testsupport::RunTool;
using testsupport::ScratchDir;

std::string Start(int day, int hour, int minute, int second) {
  RelativeTime time;
  EXPECT_TRUE(time.SetTicks(simtest::LocalTicks(2026, 12, day, hour, minute, second)));
  return FormatTime(time, "%x");
}

std::vector<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

class CliSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { StartSimulator({}); }

  void StartSimulator(std::vector<std::string> extra) {
    mp3_ = mp3fixture::Make("cli-save-44k-128", 44100, 2, 6.0, "--cbr -b 128");
    ASSERT_FALSE(mp3_.empty());
    std::filesystem::create_directories(scratch_.Path("archives/Studio"));
    for (const char* name : {"2026-12-01_09-00-00.mp3", "2026-12-01_10-30-00_skim.mp3", "2026-12-02_10-15-00.mp3",
                             "2026-12-05_10-45-00.mp3"}) {
      const std::string path = scratch_.Path(std::string("archives/Studio/") + name);
      if (!std::filesystem::exists(path)) std::filesystem::copy_file(mp3_, path);
    }
    scratch_.Write("users.txt", "operator:secret\n");
    sim_.reset();
    std::vector<std::string> args = {"--archives", scratch_.Path("archives"), "--users", scratch_.Path("users.txt")};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<simtest::SimProcess>(scratch_.Path(""), args);
    ASSERT_NE(sim_->Port(), 0);
    server_ = "127.0.0.1:" + std::to_string(sim_->Port());
    env_ = "XDG_CONFIG_HOME=" + testsupport::ShellQuote(scratch_.Path("config"));
  }

  // save's argv: the source, the whole December range, then `more`.
  std::vector<std::string> SaveArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {KestruneCli(), "save",    "--server", server_,      "--user",
                                     "operator",    "--password", "secret", "--archive", "Studio",
                                     "--dates",     "2026-12-01", "2026-12-05"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  testsupport::ToolRun Save(std::vector<std::string> more) const { return RunTool(scratch_, SaveArgs(more), {}, env_); }
  testsupport::ToolRun Cli(std::vector<std::string> args) const {
    args.insert(args.begin(), KestruneCli());
    return RunTool(scratch_, args, {}, env_);
  }

  ScratchDir scratch_{"cli-save"};
  std::string mp3_;
  std::unique_ptr<simtest::SimProcess> sim_;
  std::string server_;
  std::string env_;
};

TEST_F(CliSaveTest, SavesStretchesThatApListReadsBack) {
  const std::string out = scratch_.Path("cue.ap3");
  const auto run = Save({"--cue", "2:0:4000", "--cue", "0:1000:2000", "--cue", "3:500:3000", out});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Saved 3 entries, " + std::to_string(testsupport::FileSize(out)) + " bytes to " + out + "\n");

  const auto list = Cli({"ap3", "list", out});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const auto lines = Lines(list.out);
  ASSERT_EQ(lines.size(), 3u) << list.out;
  // In list order, each stretch's start to the second as the server announced it.
  EXPECT_EQ(lines[0][1], Start(2, 10, 15, 0));
  EXPECT_EQ(lines[1][1], Start(1, 9, 0, 1));
  EXPECT_EQ(lines[2][1], Start(5, 10, 45, 1));

  // Each segment's audio is what the server sends for the same stretch.
  const std::vector<std::string> stretches[] = {{"2", "0", "4000"}, {"0", "1000", "2000"}, {"3", "500", "3000"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string served = scratch_.Path("served-" + std::to_string(i) + ".mp3");
    const std::string saved = scratch_.Path("saved-" + std::to_string(i) + ".mp3");
    const auto probe = Cli({"probe", server_, "operator", "secret", "--archive", "Studio", "--from",
                            "2026-12-01 00:00:00", "--to", "2026-12-05 23:59:59", "--audio", stretches[i][0],
                            stretches[i][1], stretches[i][2], served});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    ASSERT_EQ(Cli({"ap3", "extract", out, std::to_string(i), saved}).exitCode, 0);
    const auto expected = testsupport::ReadBytes(served);
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(testsupport::ReadBytes(saved) == expected) << "not the bytes the server sent";
  }
}

TEST_F(CliSaveTest, UsageErrors) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--cue", "0", scratch_.Path("cue.wav")}, "OUT must end in .ap3 or .mp3"},
      {{scratch_.Path("cue.ap3")}, "give at least one --cue"},
      {{"--cue", "0:x", scratch_.Path("cue.ap3")}, "--cue expects"},
      {{"--cue", "0:0:0", scratch_.Path("cue.ap3")}, "--cue expects"},
      {{"--cue", "0"}, "give the file to write"},
      {{"--cue", "4", scratch_.Path("cue.ap3")}, "--cue 4: the index lists 4 segments"},
  };
  for (const auto& [args, message] : cases) {
    const auto run = Save(args);
    EXPECT_EQ(run.exitCode, 2) << message;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path("cue.ap3")));
}

// Ctrl+C in the middle of a save stops it as the user's Stop does: the file keeps what was
// written under a valid index.
TEST_F(CliSaveTest, CtrlCKeepsWhatWasWritten) {
  StartSimulator({"--audio-rate", "20"});  // a 96 KB segment takes seconds
  const std::string out = scratch_.Path("stopped.mp3");
  testsupport::ChildProcess save(SaveArgs({"--cue", "0", "--cue", "1", out}),
                                 {"XDG_CONFIG_HOME=" + scratch_.Path("config")});
  ASSERT_TRUE(save.WaitForLine("Saving to " + out + "...")) << save.Output();
  // The progress follows on lines of its own, under the text printed once.
  ASSERT_TRUE(save.WaitForLine("Entry 1 of 2, ")) << save.Output();
  ASSERT_TRUE(testsupport::WaitForFileSize(out, 8000));
  ASSERT_TRUE(save.Signal(SIGINT));
  const std::optional<int> status = save.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status && WIFEXITED(*status)) << save.Output();
  EXPECT_EQ(WEXITSTATUS(*status), 130) << save.Output();
  const std::string output = save.Output();
  EXPECT_EQ(output.find("Saving to "), output.rfind("Saving to ")) << output;
  const auto list = Cli({"ap3", "list", out});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(Lines(list.out).size(), 1u) << list.out;
}

// A file size limit reached in the middle of the save: the box with the system's reason, exit 1,
// and the file keeps a valid index of the audio before the limit.
TEST_F(CliSaveTest, FileSizeLimitEndsTheSaveWithAValidFile) {
  const std::string out = scratch_.Path("limited.ap3");
  std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -f 300 && exec \"$0\" \"$@\""};
  const auto save = SaveArgs({"--cue", "0", "--cue", "1", "--cue", "2", out});
  argv.insert(argv.end(), save.begin(), save.end());
  const auto run = RunTool(scratch_, argv, {}, env_);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("Unable to write file " + out + "! File too large"), std::string::npos) << run.err;
  const auto list = Cli({"ap3", "list", out});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_GE(Lines(list.out).size(), 1u);
  EXPECT_LE(testsupport::FileSize(out), 300u * 512);
}

}  // namespace
