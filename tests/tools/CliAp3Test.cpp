// Runs the built kestrune-cli ap3 on MP3 files made by lame: pack, list and extract, and the
// refusals of files that are not what they should be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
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

// Each test gets its own scratch directory. Run always prepends the built tool and its "ap3"
// subcommand, and exports a fixed TZ, so the -S and -D suffixes of start times map to the same
// instants on every machine.
class CliAp3Test : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  // `prefix` goes in front of the command in the shell ("ulimit -f 8;", "timeout 20").
  ToolRun Run(std::vector<std::string> args, const std::string& prefix = {}) const {
    args.insert(args.begin(), {KestruneCli(), "ap3"});
    // The prefix is placed after the TZ export, so "ulimit -f 8;" limits the same shell and
    // "timeout 20" wraps the quoted command itself.
    return RunTool(scratch_, args, {}, "export TZ=" + ShellQuote(kZone) + "; " + prefix);
  }

  // A one-segment archive of a lame-made MP3; its path.
  std::string Pack(const std::string& name, const std::string& notes = "note") const {
    // A shared fixture, made once per build tree, so tests that read cbr128_44k_joint.mp3 directly
    // later see these same bytes.
    const std::string mp3 = mp3fixture::Make("cbr128_44k_joint", 44100, 2, 1.5, "--cbr -b 128 -m j");
    // EXPECT, not ASSERT, because this helper returns a value; a failure is reported and the pack
    // below then fails as well.
    EXPECT_FALSE(mp3.empty());
    const ToolRun run =
        Run({"pack", Path(name), "--segment", mp3, "--start", "2025.01.02-03:04:05-S", "--notes", notes});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return Path(name);
  }

  // Compared before and after failed writes, so a partial or temporary file left in the scratch
  // directory shows up as a difference.
  std::vector<std::string> Files() const { return testsupport::FileNames(scratch_.Dir()); }

  ScratchDir scratch_{"cli-ap3"};
};

// One segment: how lame encodes it, and what list is expected to print for it. Mode is the MPEG
// header's channel-mode code: 0 stereo, 1 joint, 2 dual channel, 3 mono.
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
  // The --server value is given once for the whole archive and does not appear in the expected
  // list output.
  std::vector<std::string> args = {"pack", Path("packed.ap3"), "--server", "logger.example:9020"};
  std::string want;
  // Segments are stored back to back, so each segment's offset is the sum of the sizes of those
  // before it.
  size_t offset = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    const std::string mp3 = mp3fixture::Make(in.name, in.rate, in.channels, 1.5, in.lameArgs);
    ASSERT_FALSE(mp3.empty()) << "sox or lame failed";
    args.insert(args.end(), {"--segment", mp3, "--start", in.start});
    if (in.skim) args.push_back("--skim");
    // Empty notes are left off the command line, so the notes column of that row stays empty.
    if (!in.notes.empty()) args.insert(args.end(), {"--notes", in.notes});

    // Whole unpadded frames of the announced bit rate, each samples/rate long.
    const size_t size = std::filesystem::file_size(mp3);
    // Below 32 kHz the stream is MPEG-2 (576 samples per frame, coefficient 72000); otherwise it
    // is MPEG-1 (1152 samples, coefficient 144000).
    const unsigned scale = in.rate < 32000 ? 72000 : 144000;
    const unsigned samples = in.rate < 32000 ? 576 : 1152;
    // Integer division gives the unpadded frame length, e.g. 144000*128/44100 = 417 bytes,
    // 144000*320/48000 = 960, 72000*16/8000 = 144.
    const size_t frameBytes = scale * in.kbps / unsigned(in.rate);
    // size / frameBytes is truncated to whole frames before the conversion to double. At 8 kHz
    // each frame is 576/8000 s = 72 ms, so n frames list as 72n ms, truncated to whole
    // milliseconds.
    const auto durationMs = unsigned(double(size / frameBytes) * samples * 1000.0 / in.rate);
    // The expected notes are cut to 127 bytes (the 140 'x's list as 127) and have tabs turned into
    // spaces, so the tab-separated columns stay unambiguous.
    std::string notes = in.notes.substr(0, 127);
    for (char& c : notes) c = c == '\t' ? ' ' : c;
    // Columns: index, start, duration in ms, offset, size, kbps, rate, mode, skim flag, notes.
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
    // Extracting must return each fixture byte for byte, not a re-encoding.
    EXPECT_EQ(mp3fixture::ReadAll(out),
              mp3fixture::ReadAll(mp3fixture::Dir() + "/" + inputs[i].name + ".mp3"))
        << inputs[i].name;
  }
  // Indices run 0 to 3, so 4 is one past the last segment.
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
  // Dropping the final byte leaves the trailer incomplete. The cut archive and the bare MP3 must
  // both be refused with the same message.
  std::vector<uint8_t> cut = mp3fixture::ReadAll(Path("good.ap3"));
  cut.pop_back();
  mp3fixture::WriteAll(Path("cut.ap3"), cut);

  for (const std::string& path : {mp3, Path("cut.ap3")}) {
    const ToolRun run = Run({"list", path});
    EXPECT_EQ(run.exitCode, 1) << path;
    // An exact match: stderr holds that one line and nothing else.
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
  // An uncompressed WAV tone serves as an input that is not MP3 at all.
  ASSERT_EQ(std::system(("sox -q -n -r 8000 -c 1 " + ShellQuote(Path("tone.wav")) + " synth 0.2 sine 440")
                            .c_str()),
            0);
  const std::string start = "2025.01.02-03:04:05-S";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Exit code 1 marks an input that cannot be opened or is the wrong kind of file; 2 marks a
  // malformed command line. Each message is matched as a substring of stderr.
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

TEST_F(CliAp3Test, OutputThatIsAnInputIsRefused) {
  // Three names for one file: the path itself, a symlink and a hard link. The tool must recognise
  // each one as the archive, and the archive's bytes must stay unchanged.
  const std::string archive = Pack("good.ap3");
  const std::vector<uint8_t> before = mp3fixture::ReadAll(archive);
  std::filesystem::create_symlink(archive, Path("alias.ap3"));
  std::filesystem::create_hard_link(archive, Path("hard.ap3"));
  for (const std::string& out : {archive, Path("alias.ap3"), Path("hard.ap3")}) {
    const ToolRun run = Run({"extract", archive, "0", out});
    EXPECT_EQ(run.exitCode, 1) << out;
    EXPECT_NE(run.err.find("it is the archive being read"), std::string::npos) << run.err;
    EXPECT_EQ(mp3fixture::ReadAll(archive), before) << out;
  }
  // A scratch copy of the shared fixture, so that packing onto its own input cannot touch the
  // fixture other tests read.
  const std::string mp3 = scratch_.Write("take.mp3", mp3fixture::ReadAll(mp3fixture::Dir() + "/cbr128_44k_joint.mp3"));
  const std::vector<uint8_t> mp3Before = mp3fixture::ReadAll(mp3);
  const ToolRun pack = Run({"pack", mp3, "--segment", mp3, "--start", "2025.01.02-03:04:05-S"});
  EXPECT_EQ(pack.exitCode, 1);
  EXPECT_NE(pack.err.find("it is the input " + mp3), std::string::npos) << pack.err;
  EXPECT_EQ(mp3fixture::ReadAll(mp3), mp3Before);
}

TEST_F(CliAp3Test, FailedWritesRemoveOnlyWhatTheyMade) {
  const std::string mp3 = mp3fixture::Make("cbr128_44k_joint", 44100, 2, 1.5, "--cbr -b 128 -m j");
  ASSERT_FALSE(mp3.empty());
  const std::string archive = Pack("good.ap3");
  const std::vector<std::string> pack = {"pack", "", "--segment", mp3, "--start", "2025.01.02-03:04:05-S"};
  // Replaces the empty placeholder at args[1] with the output path; `prefix` is passed on to Run.
  const auto packTo = [&](const std::string& out, const std::string& prefix = {}) {
    std::vector<std::string> args = pack;
    args[1] = out;
    return Run(args, prefix);
  };

  // A device: the reason, and the device node is still there.
  for (const ToolRun& run : {packTo("/dev/full"), Run({"extract", archive, "0", "/dev/full"})}) {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  // A file size limit: an existing file stays as it was, and no partial file is left beside it.
  const std::string old = scratch_.Write("old.ap3", std::string("an older archive"));
  const std::vector<std::string> filesBefore = Files();
  // The limit is far below the archive size (1.5 s at 128 kbps is about 24000 bytes). The three
  // cases cover replacing an existing file, extracting over it, and creating a new one.
  for (const ToolRun& run : {packTo(old, "ulimit -f 8;"), Run({"extract", archive, "0", old}, "ulimit -f 8;"),
                             packTo(Path("new.ap3"), "ulimit -f 8;")}) {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(testsupport::ReadText(old), "an older archive");
    // An unchanged listing shows that no temporary or partial file was left behind.
    EXPECT_EQ(Files(), filesBefore);
  }

  // Success replaces the file whole, keeps its permissions and writes through a link to it.
  std::filesystem::permissions(old, std::filesystem::perms(0640));
  std::filesystem::create_symlink(old, Path("link.ap3"));
  // Writing through the symlink must replace its target and leave link.ap3 a symlink.
  const ToolRun replaced = packTo(Path("link.ap3"));
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.ap3")));
  ASSERT_EQ(packTo(Path("fresh.ap3")).exitCode, 0);
  // Matching a fresh pack byte for byte shows that the target now holds a complete new archive,
  // with nothing of the old text left.
  EXPECT_EQ(mp3fixture::ReadAll(old), mp3fixture::ReadAll(Path("fresh.ap3")));
  EXPECT_EQ(std::filesystem::status(old).permissions(), std::filesystem::perms(0640));
}

TEST_F(CliAp3Test, InputsThatAreNotFilesAreRefusedAtOnce) {
  const std::string fifo = Path("fifo");
  // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends, so a tool
  // that read either like a file would hang or run forever.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& input : {fifo, std::string("/dev/zero")}) {
    // Bounded: a read that blocked on the FIFO or ran on through /dev/zero would be stopped (124).
    const ToolRun list = Run({"list", input}, "timeout 20");
    const ToolRun extract = Run({"extract", input, "0", Path("out.mp3")}, "timeout 20");
    const ToolRun pack =
        Run({"pack", Path("out.ap3"), "--segment", input, "--start", "2025.01.02-03:04:05-S"}, "timeout 20");
    for (const ToolRun* run : {&list, &extract, &pack}) {
      EXPECT_EQ(run->exitCode, 1) << input;
      EXPECT_NE(run->err.find("cannot open " + input + ": not a regular file"), std::string::npos) << run->err;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("out.mp3")));
    EXPECT_FALSE(std::filesystem::exists(Path("out.ap3")));
  }
}

TEST_F(CliAp3Test, NotesCannotDriveTheTerminal) {
  // A window title, a screen clear, a bell, a C1 control sequence introducer and a backslash.
  const std::string notes = "\x1b]0;owned\x07 \x1b[2J\x9b\xc2\x9b" "1m back\\slash caf\xc3\xa9";
  const std::string archive = Pack("notes.ap3", notes);
  const ToolRun list = Run({"list", archive});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  for (const char* control : {"\x1b", "\x07", "\x9b"}) {
    EXPECT_EQ(list.out.find(control), std::string::npos) << list.out;
  }
  // List must print each control byte and the backslash as \xNN text, including both bytes of the
  // two-byte UTF-8 form of U+009B, while valid UTF-8 such as the é passes through unchanged.
  // Because the backslash is escaped too, the output stays unambiguous.
  EXPECT_NE(list.out.find("\t\\x1b]0;owned\\x07 \\x1b[2J\\x9b\\xc2\\x9b1m back\\x5cslash caf\xc3\xa9\n"),
            std::string::npos)
      << list.out;
}

}  // namespace
