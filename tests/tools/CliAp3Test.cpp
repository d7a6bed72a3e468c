// Runs the built kestrune-cli ap3 on MP3 files made by lame: pack, list and extract, and the
// refusals of files that are not what they should be.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"

namespace {

// Daylight-saving rules of central Europe, so "-D" in July survives the trip through ticks.
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

using testsupport::KestruneCli;
using testsupport::RunTool;
using testsupport::ScratchDir;
using testsupport::ShellQuote;
using testsupport::ToolRun;

class CliAp3Test : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  ToolRun Run(std::vector<std::string> args) const {
    args.insert(args.begin(), {KestruneCli(), "ap3"});
    return RunTool(scratch_, args, {}, std::string("TZ=") + ShellQuote(kZone));
  }

  ScratchDir scratch_{"cli-ap3"};
};

struct Input {
  std::string name;
  int rate, channels;
  std::string lameArgs;
  unsigned kbps, mode;
  std::string start;
  bool skim;
  std::string notes;
};

TEST_F(CliAp3Test, PackListExtractGivesTheMp3BytesBack) {
  const std::vector<Input> inputs = {
      {"cbr128_44k_joint", 44100, 2, "--cbr -b 128 -m j", 128, 1, "2025.07.18-14:05:09-D", false,
       "first\tline"},
      {"cbr320_48k_stereo", 48000, 2, "--cbr -b 320 -m s", 320, 0, "2025.01.02-03:04:05-S", true,
       ""},
      {"cbr64_22k_mono", 22050, 1, "--cbr -b 64 -m m", 64, 3, "2025.07.18-14:06:10-D", false,
       std::string(140, 'x')},
      {"cbr16_8k_dual", 8000, 2, "--cbr -b 16 -m d", 16, 2, "2024.12.31-23:59:59-S", true, "last"},
  };
  std::vector<std::string> args = {"pack", Path("packed.ap3"), "--server", "logger.example:9020"};
  std::string want;
  size_t offset = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    const std::string mp3 = mp3fixture::Make(in.name, in.rate, in.channels, 1.5, in.lameArgs);
    ASSERT_FALSE(mp3.empty()) << "sox or lame failed";
    args.insert(args.end(), {"--segment", mp3, "--start", in.start});
    if (in.skim) args.push_back("--skim");
    if (!in.notes.empty()) args.insert(args.end(), {"--notes", in.notes});

    // Whole unpadded frames of the announced bit rate, each samples/rate long.
    const size_t size = std::filesystem::file_size(mp3);
    const unsigned scale = in.rate < 32000 ? 72000 : 144000;
    const unsigned samples = in.rate < 32000 ? 576 : 1152;
    const size_t frameBytes = scale * in.kbps / unsigned(in.rate);
    const auto durationMs = unsigned(double(size / frameBytes) * samples * 1000.0 / in.rate);
    std::string notes = in.notes.substr(0, 127);
    for (char& c : notes) c = c == '\t' ? ' ' : c;
    want += std::to_string(i) + "\t" + in.start + "\t" + std::to_string(durationMs) + "\t" +
            std::to_string(offset) + "\t" + std::to_string(size) + "\t" + std::to_string(in.kbps) +
            "\t" + std::to_string(in.rate) + "\t" + std::to_string(in.mode) + "\t" +
            (in.skim ? "1" : "0") + "\t" + notes + "\n";
    offset += size;
  }
  const ToolRun pack = Run(args);
  ASSERT_EQ(pack.exitCode, 0) << pack.err;

  const ToolRun list = Run({"list", Path("packed.ap3")});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, want);

  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string out = Path("segment" + std::to_string(i) + ".mp3");
    const ToolRun extract = Run({"extract", Path("packed.ap3"), std::to_string(i), out});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(mp3fixture::ReadAll(out),
              mp3fixture::ReadAll(mp3fixture::Dir() + "/" + inputs[i].name + ".mp3"))
        << inputs[i].name;
  }
  const ToolRun beyond = Run({"extract", Path("packed.ap3"), "4", Path("x.mp3")});
  EXPECT_EQ(beyond.exitCode, 1);
  EXPECT_NE(beyond.err.find("no segment 4"), std::string::npos) << beyond.err;
}

TEST_F(CliAp3Test, ListRefusesWhatIsNotAnArchive) {
  const std::string mp3 = mp3fixture::Make("cbr128_44k_joint", 44100, 2, 1.5, "--cbr -b 128 -m j");
  ASSERT_FALSE(mp3.empty());
  ASSERT_EQ(Run({"pack", Path("good.ap3"), "--segment", mp3, "--start", "2025.01.02-03:04:05-S"})
                .exitCode,
            0);
  std::vector<uint8_t> cut = mp3fixture::ReadAll(Path("good.ap3"));
  cut.pop_back();
  mp3fixture::WriteAll(Path("cut.ap3"), cut);

  for (const std::string& path : {mp3, Path("cut.ap3")}) {
    const ToolRun run = Run({"list", path});
    EXPECT_EQ(run.exitCode, 1) << path;
    EXPECT_EQ(run.err, path + ": not an archive audio file: no archive index trailer at its end\n");
    EXPECT_EQ(run.out, "");
  }
  const ToolRun missing = Run({"list", Path("missing.ap3")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot open " + Path("missing.ap3")), std::string::npos)
      << missing.err;
}

TEST_F(CliAp3Test, PackRefusesBadInput) {
  const std::string cbr = mp3fixture::Make("cbr128_44k_joint", 44100, 2, 1.5, "--cbr -b 128 -m j");
  const std::string vbr = mp3fixture::Make("vbr_44k", 44100, 2, 1.5, "-V 4");
  ASSERT_FALSE(cbr.empty() || vbr.empty());
  ASSERT_EQ(std::system(("sox -q -n -r 8000 -c 1 " + ShellQuote(Path("tone.wav")) + " synth 0.2 sine 440")
                            .c_str()),
            0);
  const std::string start = "2025.01.02-03:04:05-S";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{"--segment", vbr, "--start", start}, 1, "not a constant-bit-rate MPEG audio Layer III"},
      {{"--segment", Path("tone.wav"), "--start", start}, 1, "not a constant-bit-rate"},
      {{"--segment", Path("none.mp3"), "--start", start}, 1, "cannot open"},
      {{"--segment", cbr, "--start", "2025.13.02-03:04:05-S"}, 2, "is not a time"},
      {{"--segment", cbr, "--start", "2025.01.02"}, 2, "is not a time"},
      {{"--segment", cbr, "--start", "1990.01.02-03:04:05-S"}, 2, "within 15 years"},
      {{"--segment", cbr}, 2, "has no --start"},
      {{"--start", start}, 2, "must follow a --segment"},
      {{"--segment", cbr, "--start", start, "--volume", "3"}, 2, "unknown pack argument"},
      {{}, 2, "at least one --segment"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"pack", Path("out.ap3")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.ap3"))) << run.err;
  }
}

}  // namespace
