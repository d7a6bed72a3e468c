// Runs the built kestrune-cli decode: WAV output equal to the decoder's PCM, standard input and
// output, a format change that ends the file, and input without any frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/audio/DecoderTestUtil.h"
#include "tests/support/ToolRun.h"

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
  uint32_t dataSize = 0;
  std::vector<int16_t> pcm;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
  return v;
}

bool ParseWav(const std::vector<uint8_t>& b, Wav& w) {
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " || Le(b, 20, 2) != 1 ||
      Le(b, 34, 2) != 16 || std::string(b.begin() + 36, b.begin() + 40) != "data" ||
      Le(b, 4, 4) != b.size() - 8) {
    return false;
  }
  w.channels = Le(b, 22, 2);
  w.rate = Le(b, 24, 4);
  w.dataSize = Le(b, 40, 4);
  if (w.dataSize != b.size() - 44) return false;
  w.pcm.resize(w.dataSize / 2);
  for (size_t i = 0; i < w.pcm.size(); ++i) w.pcm[i] = int16_t(Le(b, 44 + 2 * i, 2));
  return true;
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

}  // namespace
