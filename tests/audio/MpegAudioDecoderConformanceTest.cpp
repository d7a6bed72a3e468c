// The decoder against the reference decodes of the standard's conformance streams: every sample
// within 1 LSB and 0.15 LSB rms over the reference's length.
#include <gtest/gtest.h>

#include "tests/audio/DecoderTestUtil.h"

using namespace decodertest;

namespace {

struct ConformanceCase {
  const char* stream;  // path below the conformance folder, without extension
  int extraFrames;     // frames the stream decodes to beyond its reference
};

void PrintTo(const ConformanceCase& c, std::ostream* os) { *os << c.stream; }

class ConformanceTest : public ::testing::TestWithParam<ConformanceCase> {};

TEST_P(ConformanceTest, MatchesReferenceWithinOneLsb) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  const ConformanceCase& c = GetParam();
  const std::vector<uint8_t> stream = ReadFile(SharedFile(std::string(c.stream) + ".bit"));
  const std::vector<int16_t> ref = ReadPcm(SharedFile(std::string(c.stream) + ".pcm"));
  ASSERT_FALSE(stream.empty());
  ASSERT_FALSE(ref.empty());

  const DecodeResult r = DecodeAll(stream);
  EXPECT_TRUE(r.ended);
  ASSERT_GE(r.pcm.size(), ref.size());
  // The references stop one frame early; anything longer than that is output we should not have.
  EXPECT_LE(r.pcm.size(), ref.size() + size_t(c.extraFrames) * 2304);

  const Difference d = Compare(r.pcm.data(), ref.data(), ref.size());
  std::printf("%s: max %d LSB, rms %.4f LSB\n", c.stream, d.maxAbs, d.rms);
  EXPECT_LE(d.maxAbs, 1);
  EXPECT_LE(d.rms, 0.15);
}

const ConformanceCase kStreams[] = {
    {"iso11172-4/l3-compl", 0},           {"iso11172-4/l3-he_32khz", 1},
    {"iso11172-4/l3-he_44khz", 1},        {"iso11172-4/l3-he_48khz", 1},
    {"iso11172-4/l3-he_free", 1},         {"iso11172-4/l3-he_mode", 0},
    {"iso11172-4/l3-hecommon", 1},        {"iso11172-4/l3-si", 1},
    {"iso11172-4/l3-si_block", 1},        {"iso11172-4/l3-si_huff", 1},
    {"iso11172-4/l3-sin1k0db", 0},        {"mpeg2-lsf/M2L3_bitrate_16_all", 0},
    {"mpeg2-lsf/M2L3_bitrate_22_all", 0}, {"mpeg2-lsf/M2L3_bitrate_24_all", 0},
    {"mpeg2-lsf/M2L3_compl24", 0},        {"mpeg2-lsf/M2L3_noise", 0},
    {"robustness/ILL2_layer3", 0},
};

std::string CaseName(const ::testing::TestParamInfo<ConformanceCase>& info) {
  std::string name = info.param.stream;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Streams, ConformanceTest, ::testing::ValuesIn(kStreams), CaseName);

// A variable channel count: each frame carries its own format, and mono and stereo frames
// follow the stream's own order (10 mono, 10 dual channel, 10 stereo, 60 joint, 18 mono... ).
TEST(ConformanceFormat, ModeChangesAreReportedPerFrame) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  const DecodeResult r = DecodeAll(ReadFile(SharedFile("iso11172-4/l3-he_mode.bit")));
  ASSERT_EQ(r.frameFormat.size(), 128u);
  int changes = 0;
  for (size_t i = 1; i < r.frameFormat.size(); ++i)
    changes += r.frameFormat[i] != r.frameFormat[i - 1];
  EXPECT_EQ(r.frameFormat.front(), 44100u * 256 + 1);
  EXPECT_EQ(r.frameFormat[10], 44100u * 256 + 2);
  EXPECT_EQ(r.frameFormat.back(), 44100u * 256 + 1);
  EXPECT_EQ(changes, 2);
}

}  // namespace
