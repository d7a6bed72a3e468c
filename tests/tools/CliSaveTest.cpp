// kestrune-cli save: the player's cue-list save run from the command line against the
// simulator; the file read back with `ap3 list` and `ap3 extract` against what `probe` fetches
// of the same stretches; a save over the archive it reads; Ctrl+C, SIGTERM, a refused entry and
// a file size limit in the middle of a save; an output that is not a regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/RelativeTime.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Wait.h"
#include "tests/tools/SimTestSupport.h"

using namespace kestrune;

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

uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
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

// The first entry's progress line with audio written (refreshed once a second).
bool WaitForAudioWritten(testsupport::ChildProcess& child) {
  static const std::regex written(R"(Entry 1 of \d+, [1-9]\d* KB written)");
  return child.WaitForOutput([](const std::string& out) { return std::regex_search(out, written); });
}

// Ctrl+C (or SIGTERM) in the middle of a save stops it as the user's Stop does: what was
// written is kept under a valid index, in OUT when it is new; a file that stood at OUT stays as
// it was, and the new one is kept beside it and named.
TEST_F(CliSaveTest, InterruptKeepsWhatWasWritten) {
  StartSimulator({"--audio-rate", "20"});  // a 96 KB segment takes seconds
  const std::string folder = std::filesystem::canonical(scratch_.Dir()).string();
  for (const bool existing : {false, true}) {
    const int signal = existing ? SIGTERM : SIGINT;
    SCOPED_TRACE(existing ? "SIGTERM, onto a file that stood there" : "Ctrl+C, onto a new file");
    const std::string out = folder + (existing ? "/existing.mp3" : "/stopped.mp3");
    if (existing) scratch_.Write("existing.mp3", "what the user had");
    const std::string kept = existing ? folder + "/existing-partial.mp3" : out;
    testsupport::ChildProcess save(SaveArgs({"--cue", "0", "--cue", "1", out}),
                                   {"XDG_CONFIG_HOME=" + scratch_.Path("config")});
    ASSERT_TRUE(save.WaitForLine("Saving to " + out + "...")) << save.Output();
    // The progress follows on lines of its own, under the text printed once.
    ASSERT_TRUE(WaitForAudioWritten(save)) << save.Output();
    ASSERT_TRUE(save.Signal(signal));
    const std::optional<int> status = save.WaitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status && WIFEXITED(*status)) << save.Output();
    EXPECT_EQ(WEXITSTATUS(*status), 130) << save.Output();
    const std::string output = save.Output();
    EXPECT_EQ(output.find("Saving to "), output.rfind("Saving to ")) << output;
    EXPECT_NE(output.find("Stopped: " + kept + " keeps 1 entries, " + std::to_string(FileSize(kept)) + " bytes\n"),
              std::string::npos)
        << output;
    if (existing) {
      EXPECT_NE(
          output.find("The save was stopped. " + out + " was left as it was; what was written is in " + kept + "."),
          std::string::npos)
          << output;
      EXPECT_EQ(testsupport::ReadText(out), "what the user had");
    }
    const auto list = Cli({"ap3", "list", kept});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(Lines(list.out).size(), 1u) << list.out;
  }
}

// OUT must be a regular file or a new name: a FIFO, which would wait for a reader for ever, is
// refused at once.
TEST_F(CliSaveTest, OutputThatIsNotARegularFileIsRefused) {
  const std::string fifo = scratch_.Path("fifo.ap3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testsupport::ChildProcess save(SaveArgs({"--cue", "0", fifo}), {"XDG_CONFIG_HOME=" + scratch_.Path("config")});
  const std::optional<int> status = save.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status && WIFEXITED(*status)) << "still waiting: " << save.Output();
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_NE(save.Output().find("Unable to open file " + fifo + "! Not a regular file"), std::string::npos)
      << save.Output();
}

// Ctrl+C or SIGTERM at the password prompt ends the command at once, with the terminal's echo
// back on.
TEST_F(CliSaveTest, InterruptAtThePasswordPrompt) {
  const int pty = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(pty, 0);
  ASSERT_EQ(::grantpt(pty), 0);
  ASSERT_EQ(::unlockpt(pty), 0);
  const std::string terminal = ::ptsname(pty);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "Ctrl+C" : "SIGTERM");
    std::vector<std::string> argv = {"/bin/sh",  "-c",          "exec \"$@\" <\"$PROMPT_TTY\"",
                                     "sh",       KestruneCli(), "save",
                                     "--server", server_,       "--user",
                                     "operator", "--archive",   "Studio",
                                     "--cue",    "0",           scratch_.Path("prompted.ap3")};
    testsupport::ChildProcess save(argv, {"XDG_CONFIG_HOME=" + scratch_.Path("config"), "PROMPT_TTY=" + terminal});
    ASSERT_TRUE(save.WaitForOutput([](const std::string& out) {
      return out.find("Password for operator at ") != std::string::npos;
    })) << save.Output();
    ASSERT_TRUE(save.Signal(signal));
    const std::optional<int> status = save.WaitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status && WIFEXITED(*status)) << "still waiting: " << save.Output();
    EXPECT_EQ(WEXITSTATUS(*status), 130) << save.Output();
    const int tty = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(tty, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(tty, &settings), 0);
    EXPECT_NE(settings.c_lflag & ECHO, 0u) << "the echo stayed off";
    ::close(tty);
  }
  ::close(pty);
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path("prompted.ap3")));
}

// An entry the server refuses is left out and named; the command fails, since the file is not
// the whole cue list.
TEST_F(CliSaveTest, RefusedEntryFailsTheSave) {
  StartSimulator({"--fault", "error-after:5"});  // the second audio request
  const std::string out = scratch_.Path("refused.ap3");
  const auto run = Save({"--cue", "0", "--cue", "1", "--cue", "2", out});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Entry 2 could not be read from the server: Simulated failure (99).\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Saved 2 entries, " + std::to_string(FileSize(out)) + " bytes to " + out), std::string::npos)
      << run.err;
  const auto list = Cli({"ap3", "list", out});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(Lines(list.out).size(), 2u);
}

// The archive a save reads from can be the file it writes: the new file replaces it only once
// whole, so every entry is read from the old one.
TEST_F(CliSaveTest, SavesAnArchiveOverItself) {
  const std::string archive = scratch_.Path("archive.ap3");
  ASSERT_EQ(Save({"--cue", "0", "--cue", "2", "--cue", "3", archive}).exitCode, 0);
  std::vector<std::vector<uint8_t>> before;
  for (int i = 0; i < 3; ++i) {
    const std::string part = scratch_.Path("before-" + std::to_string(i) + ".mp3");
    ASSERT_EQ(Cli({"ap3", "extract", archive, std::to_string(i), part}).exitCode, 0);
    before.push_back(testsupport::ReadBytes(part));
  }
  const auto run = Cli({"save", "--file", archive, "--cue", "2", "--cue", "0", archive});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Saved 2 entries, " + std::to_string(FileSize(archive)) + " bytes to " + archive + "\n");
  for (const auto& [index, was] : {std::pair{0, 2}, std::pair{1, 0}}) {
    const std::string part = scratch_.Path("after-" + std::to_string(index) + ".mp3");
    ASSERT_EQ(Cli({"ap3", "extract", archive, std::to_string(index), part}).exitCode, 0);
    EXPECT_FALSE(before[size_t(was)].empty());
    EXPECT_TRUE(testsupport::ReadBytes(part) == before[size_t(was)]) << "entry " << index << " is not its audio";
  }
}

// A server that falls silent, before the audio or in the middle of an entry's audio: the
// time-out ends the save with "No answer", exit 1, the file readable; the progress is printed
// when it changes, not once a second.
TEST_F(CliSaveTest, ASilentServerTimesOutAlsoInTheMiddleOfTheAudio) {
  // The conversation up to the first audio takes 12 messages (4 segments in the index).
  const std::pair<const char*, int> cases[] = {{"before the audio", 11}, {"in the audio", 20}};
  for (const auto& [name, messages] : cases) {
    SCOPED_TRACE(name);
    StartSimulator({"--fault", "stall-after:" + std::to_string(messages)});
    const std::string out = scratch_.Path(std::string("silent-") + std::to_string(messages) + ".ap3");
    testsupport::ChildProcess save(SaveArgs({"--timeout", "2", "--cue", "0", out}),
                                   {"XDG_CONFIG_HOME=" + scratch_.Path("config")});
    ASSERT_TRUE(save.WaitForLine("No answer for 2 seconds.")) << save.Output();
    const std::optional<int> status = save.WaitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status && WIFEXITED(*status)) << save.Output();
    EXPECT_EQ(WEXITSTATUS(*status), 1) << save.Output();
    const std::string output = save.Output();
    const size_t entry = output.find("Entry 1 of 1, ");
    if (messages > 12) {
      ASSERT_NE(entry, std::string::npos) << output;
      const std::string line = output.substr(entry, output.find('\n', entry) - entry + 1);
      EXPECT_EQ(output.find(line, entry + 1), std::string::npos) << "printed again unchanged:\n" << output;
    } else {
      EXPECT_EQ(entry, std::string::npos) << output;
    }
    EXPECT_EQ(Cli({"ap3", "list", out}).exitCode, 0) << "not a readable archive file";
  }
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
