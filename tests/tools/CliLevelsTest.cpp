// kestrune-cli levels against the fixture of known loud and silent stretches, as a local archive
// audio file and served by the simulator: the same lines from both, the stretches where they
// are, a stretch in steps of its own, and the usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/LevelFixture.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/SimTestSupport.h"

namespace {

using testsupport::KestruneCli;
using testsupport::RunTool;

// One row of the tool's output: the step's offset in milliseconds, then the peak and the RMS it
// printed for that step.
struct Line {
  uint32_t offset = 0;
  uint16_t peak = 0;
  uint16_t rms = 0;
};

// Reads every row as offset, tab, peak, tab, rms. A row that does not match is reported as a
// failure, but it is still appended with whatever fields were read, so the count checks in the
// tests still see it.
std::vector<Line> Parse(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    Line line;
    char tab1 = 0;
    char tab2 = 0;
    std::istringstream fields(row);
    // Switching to noskipws makes each char extraction take the very next character, which must be
    // a tab. With skipws on, the tab would be skipped as whitespace and the first digit of the
    // next number taken instead. skipws is restored before each number.
    fields >> line.offset >> std::noskipws >> tab1 >> std::skipws >> line.peak >> std::noskipws >> tab2 >>
        std::skipws >> line.rms;
    EXPECT_TRUE(fields && tab1 == '\t' && tab2 == '\t') << "'" << row << "'";
    lines.push_back(line);
  }
  return lines;
}

class CliLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same audio is written twice: as an archive file for the --file runs, and as an mp3 under
    // archives/Levels for the simulator. That way both sources must give the same lines.
    const levelfixture::Format& format = levelfixture::kFormats[0];
    const std::string mp3 = levelfixture::Mp3(format);
    ASSERT_FALSE(mp3.empty()) << "sox or lame failed";
    file_ = scratch_.Path("levels.ap3");
    ASSERT_TRUE(levelfixture::WriteArchive(format, file_));
    std::filesystem::create_directories(scratch_.Path("archives/Levels"));
    // The folder name matches --archive Levels in Command, and the date in the file name matches
    // --dates 2026-12-01 there.
    std::filesystem::copy_file(mp3, scratch_.Path("archives/Levels/2026-12-01_10-00-00.mp3"));
    // The credentials Command passes as --user and --password.
    scratch_.Write("users.txt", "operator:secret\n");
    sim_ = std::make_unique<simtest::SimProcess>(
        scratch_.Path(""),
        std::vector<std::string>{"--archives", scratch_.Path("archives"), "--users", scratch_.Path("users.txt")});
    // A port of 0 means the simulator did not come up.
    ASSERT_NE(sim_->Port(), 0);
    std::filesystem::create_directories(scratch_.Path("tmp"));
    // The config and the temporary files stay inside the scratch directory. The first test scans
    // tmp for fetched stretches left behind. env_ is a shell prefix, so both paths are quoted.
    env_ = "XDG_CONFIG_HOME=" + testsupport::ShellQuote(scratch_.Path("config")) +
           " TMPDIR=" + testsupport::ShellQuote(scratch_.Path("tmp"));
  }

  testsupport::ToolRun Levels(bool server, std::vector<std::string> more) const {
    return Command("levels", server, std::move(more));
  }

  // The argument order is the tool, the command, then either the server source (a one-day date
  // range) or --file, then the caller's options.
  testsupport::ToolRun Command(const std::string& command, bool server, std::vector<std::string> more) const {
    std::vector<std::string> args = {KestruneCli(), command};
    if (server) {
      const std::vector<std::string> source = {"--server",   "127.0.0.1:" + std::to_string(sim_->Port()),
                                               "--user",     "operator",
                                               "--password", "secret",
                                               "--archive",  "Levels",
                                               "--dates",    "2026-12-01",
                                               "2026-12-01"};
      args.insert(args.end(), source.begin(), source.end());
    } else {
      args.insert(args.end(), {"--file", file_});
    }
    args.insert(args.end(), more.begin(), more.end());
    return RunTool(scratch_, args, {}, env_);
  }

  testsupport::ScratchDir scratch_{"cli-levels"};
  std::string file_;
  std::unique_ptr<simtest::SimProcess> sim_;
  std::string env_;
};

TEST_F(CliLevelsTest, FileAndServerPrintTheSameStepsWithTheStretchesWhereTheyAre) {
  const auto local = Levels(false, {"--segment", "0"});
  ASSERT_EQ(local.exitCode, 0) << local.err;
  const auto served = Levels(true, {"--segment", "0"});
  ASSERT_EQ(served.exitCode, 0) << served.err;
  EXPECT_EQ(served.out, local.out);
  // rfind(prefix, 0) is 0 only when a name starts with the prefix. npos therefore means this entry
  // is not a leftover stretch.
  for (const auto& left : std::filesystem::directory_iterator(scratch_.Path("tmp"))) {
    EXPECT_EQ(left.path().filename().string().rfind("kestrune-levels-", 0), std::string::npos)
        << "the fetched stretch is removed: " << left.path();
  }

  const std::vector<Line> lines = Parse(local.out);
  // Offsets run 0, 100, …, 6000, so the partial step at 6,000 ms counts as the 61st row.
  ASSERT_EQ(lines.size(), 61u) << "6,060 ms in steps of 100 ms";
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    EXPECT_EQ(line.offset, i * 100);
    // The fixture's classification of the 100 ms window that starts at this offset.
    const levelfixture::Sound sound = levelfixture::Expected(line.offset, 100);
    EXPECT_TRUE(levelfixture::PeakFits(sound, line.peak)) << line.offset << ": " << line.peak;
    if (sound == levelfixture::Sound::kSilent) {
      EXPECT_EQ(line.rms, 0) << line.offset;
    }
    if (sound == levelfixture::Sound::kLoud || sound == levelfixture::Sound::kQuiet) {
      // A sine's RMS is its peak over the square root of two.
      EXPECT_NEAR(line.rms, line.peak / std::sqrt(2.0), line.peak * 0.03) << line.offset;
    }
  }
}

TEST_F(CliLevelsTest, StretchInStepsOfItsOwnFromAFileAndFromTheServer) {
  // A length of 2,000 ms at steps of 250 ms gives 8 rows, at offsets 1250, 1500, …, 3000.
  const std::vector<std::string> stretch = {"--segment", "0", "--offset", "1250", "--length", "2000", "--step", "250"};
  const auto local = Levels(false, stretch);
  ASSERT_EQ(local.exitCode, 0) << local.err;
  const auto served = Levels(true, stretch);
  ASSERT_EQ(served.exitCode, 0) << served.err;
  EXPECT_EQ(served.out, local.out);
  const std::vector<Line> lines = Parse(local.out);
  ASSERT_EQ(lines.size(), 8u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].offset, 1250 + i * 250);
    // 1,250-2,750 is loud; the last step reaches into the silence after it.
    if (i < 6) {
      EXPECT_TRUE(levelfixture::PeakFits(levelfixture::Sound::kLoud, lines[i].peak)) << lines[i].offset;
    }
  }
}

TEST_F(CliLevelsTest, ActivityFindsTheStretchesOfSoundFromAFileAndFromTheServer) {
  // Sound at 1-3 s (half scale) and 4-5 s (a tenth, about -20 dBFS), silence between and around.
  const struct {
    std::vector<std::string> options;
    std::vector<std::pair<uint32_t, uint32_t>> stretches;
  } cases[] = {
      {{}, {{1000, 5000}}},  // the second of silence between them is shorter than 1.5 s
      {{"--min-gap", "500"}, {{1000, 3000}, {4000, 5000}}},
      {{"--threshold", "-18"}, {{1000, 3000}}},  // the quiet tone is under -18 dBFS
  };
  // Each case adds its options after --segment 0 and reads only the local file.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--segment", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto local = Command("activity", false, args);
    ASSERT_EQ(local.exitCode, 0) << local.err;
    std::istringstream lines(local.out);
    std::vector<std::pair<uint32_t, uint32_t>> found;
    uint32_t from = 0;
    uint32_t to = 0;
    while (lines >> from >> to) found.emplace_back(from, to);
    ASSERT_EQ(found.size(), c.stretches.size()) << local.out;
    for (size_t i = 0; i < found.size(); ++i) {
      // The encoder and the decoder delay the sound by a few dozen milliseconds.
      EXPECT_NEAR(found[i].first, c.stretches[i].first, levelfixture::kEdgeMs) << local.out;
      EXPECT_NEAR(found[i].second, c.stretches[i].second, levelfixture::kEdgeMs) << local.out;
    }
  }
  // The server and the file are compared with the default options only.
  const auto served = Command("activity", true, {"--segment", "0"});
  ASSERT_EQ(served.exitCode, 0) << served.err;
  EXPECT_EQ(served.out, Command("activity", false, {"--segment", "0"}).out);
  // +6 dBFS lies outside the accepted -120 to 0, so this is a usage error with exit code 2.
  const auto bad = Command("activity", false, {"--segment", "0", "--threshold", "6"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("kestrune-cli activity: --threshold expects dBFS from -120 to 0, not '6'"), std::string::npos)
      << bad.err;
}

TEST_F(CliLevelsTest, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "give the segment with --segment I"},
      {{"--segment", "0", "--step", "0"}, "--step expects milliseconds above 0"},
      {{"--segment", "x"}, "--segment expects a whole number, not 'x'"},
      {{"--segment", "0", "--loud"}, "unknown option '--loud'"},
      {{"--segment", "3"}, "--segment 3: the index lists 1 segments"},
  };
  for (const auto& c : cases) {
    // Every case runs against the local file. Each must exit with 2, print its message after the
    // "kestrune-cli levels: " prefix, and write nothing to standard output.
    const auto run = Levels(false, c.args);
    EXPECT_EQ(run.exitCode, 2) << c.says;
    EXPECT_NE(run.err.find(std::string("kestrune-cli levels: ") + c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
