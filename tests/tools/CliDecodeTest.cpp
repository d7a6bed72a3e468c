// Runs the built kestrune-cli decode: WAV output equal to the decoder's PCM, standard input and
// output, a format change that ends the file, and input without any frame.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/audio/DecoderTestUtil.h"

namespace {

using decodertest::DecodeAll;
using decodertest::ReadFile;
using decodertest::SharedFile;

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
  void SetUp() override {
    dir_ = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/cli-decode-" + std::to_string(getpid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs the command line (after "kestrune-cli decode"); returns the exit code, stderr in err_.
  int Run(const std::string& args) {
    const std::string command = std::string("'") +
                                KESTRUNE_BINARY_DIR "/tools/kestrune-cli' decode " + args + " 2>'" +
                                Path("err") + "'";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> err = ReadFile(Path("err"));
    err_.assign(err.begin(), err.end());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
  std::string err_;
};

TEST_F(CliDecodeTest, WritesTheDecodersPcmAsWav) {
  const std::string in = SharedFile("iso11172-4/l3-hecommon.bit");
  ASSERT_EQ(Run("'" + in + "' '" + Path("out.wav") + "'"), 0) << err_;
  Wav w;
  ASSERT_TRUE(ParseWav(ReadFile(Path("out.wav")), w));
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.channels, 2u);
  EXPECT_EQ(w.pcm, DecodeAll(ReadFile(in)).pcm);
}

TEST_F(CliDecodeTest, StandardInputAndOutput) {
  const std::string in = SharedFile("mpeg2-lsf/M2L3_compl24.bit");
  ASSERT_EQ(Run("- - <'" + in + "' >'" + Path("piped.wav") + "'"), 0) << err_;
  Wav w;
  ASSERT_TRUE(ParseWav(ReadFile(Path("piped.wav")), w));
  EXPECT_EQ(w.rate, 24000u);
  EXPECT_EQ(w.channels, 1u);
  EXPECT_EQ(w.pcm, DecodeAll(ReadFile(in)).pcm);
}

TEST_F(CliDecodeTest, FormatChangeEndsTheFileWithAMessage) {
  const std::vector<uint8_t> first = ReadFile(SharedFile("mpeg2-lsf/M2L3_compl24.bit"));
  std::vector<uint8_t> joined = first;
  const std::vector<uint8_t> second = ReadFile(SharedFile("iso11172-4/l3-hecommon.bit"));
  joined.insert(joined.end(), second.begin(), second.end());
  {
    std::FILE* f = std::fopen(Path("joined.mp3").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(joined.data(), 1, joined.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(Run("'" + Path("joined.mp3") + "' '" + Path("out.wav") + "'"), 0);
  EXPECT_NE(err_.find("24000 Hz, 1 channel(s) to 44100 Hz, 2 channel(s)"), std::string::npos)
      << err_;
  Wav w;
  ASSERT_TRUE(ParseWav(ReadFile(Path("out.wav")), w));
  EXPECT_EQ(w.rate, 24000u);
  EXPECT_EQ(w.pcm, DecodeAll(first).pcm);
}

TEST_F(CliDecodeTest, NoDecodableFrameIsAnError) {
  for (const char* name :
       {"robustness/l3-nonstandard-id3v2-only.bit", "robustness/l3-nonstandard-small.bit"}) {
    EXPECT_EQ(Run("'" + SharedFile(name) + "' '" + Path("none.wav") + "'"), 1) << name;
    EXPECT_NE(err_.find("no MPEG audio frame could be decoded"), std::string::npos) << err_;
    EXPECT_FALSE(std::filesystem::exists(Path("none.wav")));
  }
  EXPECT_EQ(Run("'" + Path("missing.mp3") + "' '" + Path("x.wav") + "'"), 1);
  EXPECT_NE(err_.find("cannot open"), std::string::npos) << err_;
  EXPECT_EQ(Run("only-one-argument"), 2);
}

}  // namespace
