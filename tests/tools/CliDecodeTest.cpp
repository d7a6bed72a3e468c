// Runs the built kestrune-cli decode: WAV output equal to the decoder's PCM, standard input and
// output, a format change that ends the file, input without any frame, and hostile inputs and
// outputs (the input as output, FIFOs and devices, full disks, pipes that never end).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ByteReader.h"
#include "tests/audio/DecoderTestUtil.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"

using namespace kestrune;

namespace {

using decodertest::DecodeAll;
using decodertest::SharedFile;
using testsupport::KestruneCli;
using testsupport::ReadBytes;
using testsupport::RunTool;
using testsupport::ToolRun;

struct Wav {
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t riffSize = 0;
  uint32_t dataSize = 0;
  std::vector<int16_t> pcm;
};

// A 16-bit PCM WAV. Its size fields must be the real ones, or with `unknownSizes` both the
// "unknown length" value that a streamed WAV carries.
bool ParseWav(const std::vector<uint8_t>& b, Wav& w, bool unknownSizes = false) {
  ByteReader in(b.data(), b.size());
  const std::string_view riff = in.Text(4);
  w.riffSize = in.U32();
  const std::string_view wave = in.Text(8);
  const uint32_t fmtSize = in.U32();
  const uint16_t pcmFormat = in.U16();
  w.channels = in.U16();
  w.rate = in.U32();
  in.Skip(6);  // byte rate, block align
  const uint16_t bits = in.U16();
  const std::string_view data = in.Text(4);
  w.dataSize = in.U32();
  if (!in.Ok() || riff != "RIFF" || wave != "WAVEfmt " || fmtSize != 16 || pcmFormat != 1 || bits != 16 ||
      data != "data") {
    return false;
  }
  const uint32_t riffWanted = unknownSizes ? 0xFFFFFFFFu : uint32_t(b.size() - 8);
  const uint32_t dataWanted = unknownSizes ? 0xFFFFFFFFu : uint32_t(b.size() - 44);
  if (w.riffSize != riffWanted || w.dataSize != dataWanted) return false;
  w.pcm.resize(in.Remaining() / 2);
  for (int16_t& sample : w.pcm) sample = int16_t(in.U16());
  return in.Ok();
}

class CliDecodeTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  // Runs "kestrune-cli decode ARGS" with `input` on standard input.
  ToolRun Run(std::vector<std::string> args, const std::string& input = {}) const {
    args.insert(args.begin(), {KestruneCli(), "decode"});
    return RunTool(scratch_, args, input);
  }

  testsupport::ScratchDir scratch_{"cli-decode"};
};

TEST_F(CliDecodeTest, WritesTheDecodersPcmAsWav) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  const std::string in = SharedFile("iso11172-4/l3-hecommon.bit");
  const ToolRun run = Run({in, Path("out.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Wav w;
  ASSERT_TRUE(ParseWav(ReadBytes(Path("out.wav")), w));
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.channels, 2u);
  EXPECT_EQ(w.pcm, DecodeAll(ReadBytes(in)).pcm);
}

TEST_F(CliDecodeTest, StandardInputAndOutput) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  const std::string in = SharedFile("mpeg2-lsf/M2L3_compl24.bit");
  const ToolRun run = Run({"-", "-"}, testsupport::ReadText(in));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Wav w;
  ASSERT_TRUE(ParseWav(std::vector<uint8_t>(run.out.begin(), run.out.end()), w));
  EXPECT_EQ(w.rate, 24000u);
  EXPECT_EQ(w.channels, 1u);
  EXPECT_EQ(w.pcm, DecodeAll(ReadBytes(in)).pcm);
}

TEST_F(CliDecodeTest, FormatChangeEndsTheFileWithAMessage) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  const std::vector<uint8_t> first = ReadBytes(SharedFile("mpeg2-lsf/M2L3_compl24.bit"));
  std::vector<uint8_t> joined = first;
  const std::vector<uint8_t> second = ReadBytes(SharedFile("iso11172-4/l3-hecommon.bit"));
  joined.insert(joined.end(), second.begin(), second.end());
  const ToolRun run = Run({scratch_.Write("joined.mp3", joined), Path("out.wav")});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("24000 Hz, 1 channel(s) to 44100 Hz, 2 channel(s)"), std::string::npos)
      << run.err;
  Wav w;
  ASSERT_TRUE(ParseWav(ReadBytes(Path("out.wav")), w));
  EXPECT_EQ(w.rate, 24000u);
  EXPECT_EQ(w.pcm, DecodeAll(first).pcm);
}

TEST_F(CliDecodeTest, NoDecodableFrameIsAnError) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  for (const char* name :
       {"robustness/l3-nonstandard-id3v2-only.bit", "robustness/l3-nonstandard-small.bit"}) {
    const ToolRun run = Run({SharedFile(name), Path("none.wav")});
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_NE(run.err.find("no MPEG audio frame could be decoded"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("none.wav")));
  }
}

TEST_F(CliDecodeTest, MissingInputAndBadArguments) {
  const ToolRun missing = Run({Path("missing.mp3"), Path("x.wav")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
  EXPECT_EQ(Run({"only-one-argument"}).exitCode, 2);
}

// The tests below need no conformance streams: their input is made by lame.
std::string Fixture() { return mp3fixture::Make("decode_44k_stereo", 44100, 2, 2.0, "--cbr -b 128 -m j"); }

TEST_F(CliDecodeTest, OutputThatIsTheInputIsRefused) {
  const std::string mp3 = scratch_.Write("t.mp3", ReadBytes(Fixture()));
  const std::vector<uint8_t> before = ReadBytes(mp3);
  ASSERT_FALSE(before.empty());
  std::filesystem::create_symlink(mp3, Path("alias.mp3"));
  for (const std::string& out : {mp3, Path("alias.mp3")}) {  // the name, and another name for it
    const ToolRun run = Run({mp3, out});
    EXPECT_EQ(run.exitCode, 1) << out;
    EXPECT_NE(run.err.find("it is the input"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(mp3), before) << out;
  }
  // Standard input is the file.
  const std::string command = testsupport::ShellQuote(KestruneCli()) + " decode - " + testsupport::ShellQuote(mp3) +
                              " <" + testsupport::ShellQuote(mp3) + " 2>" + testsupport::ShellQuote(Path("err"));
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(testsupport::ReadText(Path("err")).find("it is the input"), std::string::npos);
  EXPECT_EQ(ReadBytes(mp3), before);
  EXPECT_EQ(testsupport::FileNames(scratch_.Dir()),
            (std::vector<std::string>{"alias.mp3", "err", "t.mp3", "tool-stderr", "tool-stdin", "tool-stdout"}));
}

TEST_F(CliDecodeTest, InputsThatAreNotFilesAreRefusedAtOnce) {
  const std::string fifo = Path("fifo.mp3");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& input : {fifo, std::string("/dev/zero"), scratch_.Dir().string()}) {
    // Bounded: a read that blocked on the FIFO or ran on through /dev/zero would be stopped (124).
    const ToolRun run = RunTool(scratch_, {KestruneCli(), "decode", input, Path("out.wav")}, {}, "timeout 20");
    EXPECT_EQ(run.exitCode, 1) << input;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.wav"))) << input;
  }
}

TEST_F(CliDecodeTest, FailedWritesLeaveNothingHalfWritten) {
  const std::string mp3 = Fixture();
  ASSERT_FALSE(mp3.empty());
  // A full device: the error, and the device stays what it was.
  const ToolRun full = Run({mp3, "/dev/full"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  // A file size limit under the WAV's size: the old file stays whole and nothing else is left.
  const std::string old = scratch_.Write("old.wav", std::string("an older take"));
  const ToolRun limited = RunTool(scratch_, {KestruneCli(), "decode", mp3, old}, {}, "ulimit -f 64;");
  EXPECT_EQ(limited.exitCode, 1);
  EXPECT_NE(limited.err.find("File too large"), std::string::npos) << limited.err;
  EXPECT_EQ(testsupport::ReadText(old), "an older take");
  EXPECT_EQ(testsupport::FileNames(scratch_.Dir()),
            (std::vector<std::string>{"old.wav", "tool-stderr", "tool-stdin", "tool-stdout"}));

  // Without the limit the same command replaces the file whole, keeping its permissions.
  std::filesystem::permissions(old, std::filesystem::perms(0640));
  const ToolRun replaced = Run({mp3, old});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  Wav w;
  ASSERT_TRUE(ParseWav(ReadBytes(old), w));
  EXPECT_EQ(w.pcm, DecodeAll(ReadBytes(mp3)).pcm);
  EXPECT_EQ(std::filesystem::status(old).permissions(), std::filesystem::perms(0640));
}

// Runs "kestrune-cli decode - -" with pipes on both sides, feeding `first`, then waiting for WAV
// bytes to come out before feeding `rest`: the WAV is streamed, not held until the input ends.
std::vector<uint8_t> DecodeThroughPipes(const std::vector<uint8_t>& first, const std::vector<uint8_t>& rest,
                                        size_t& outBeforeEnd) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
  const std::string cli = KestruneCli();
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execl(cli.c_str(), "kestrune-cli", "decode", "-", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::vector<uint8_t> wav;
  const auto readSome = [&](size_t atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wav.size() < atLeast && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{out[0], POLLIN, 0};
      if (poll(&fd, 1, 1000) <= 0) continue;
      uint8_t buffer[65536];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      wav.insert(wav.end(), buffer, buffer + n);
    }
  };
  // Both halves fit in the pipe, so writing never waits for the reader.
  EXPECT_EQ(write(in[1], first.data(), first.size()), ssize_t(first.size()));
  readSome(44 + 4608);
  outBeforeEnd = wav.size();
  EXPECT_EQ(write(in[1], rest.data(), rest.size()), ssize_t(rest.size()));
  close(in[1]);
  readSome(SIZE_MAX);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return wav;
}

TEST_F(CliDecodeTest, AWavIntoAPipeIsStreamedWithUnknownSizes) {
  const std::vector<uint8_t> mp3 = ReadBytes(Fixture());
  ASSERT_GT(mp3.size(), 20000u);
  ASSERT_LT(mp3.size(), 60000u);  // each half fits in a pipe
  const std::vector<uint8_t> first(mp3.begin(), mp3.begin() + long(mp3.size() / 2));
  const std::vector<uint8_t> rest(mp3.begin() + long(mp3.size() / 2), mp3.end());
  size_t outBeforeEnd = 0;
  const std::vector<uint8_t> piped = DecodeThroughPipes(first, rest, outBeforeEnd);
  EXPECT_GT(outBeforeEnd, 44u + 4608) << "no PCM came out before the input ended";
  Wav w;
  ASSERT_TRUE(ParseWav(piped, w, true));
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.channels, 2u);
  EXPECT_EQ(w.pcm, DecodeAll(mp3).pcm);

  // Into a file that standard output names, the real sizes.
  const ToolRun file = Run({"-", "-"}, testsupport::ReadText(Fixture()));
  ASSERT_EQ(file.exitCode, 0) << file.err;
  Wav sized;
  ASSERT_TRUE(ParseWav(std::vector<uint8_t>(file.out.begin(), file.out.end()), sized));
  EXPECT_EQ(sized.pcm, w.pcm);
}

}  // namespace
