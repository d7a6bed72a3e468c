// The decoder on damaged, hostile and odd input: it never crashes or hangs, spends bounded work,
// and goes on with the next good frame. The sanitizer builds run these too.
#include <gtest/gtest.h>

#include <random>

#include "tests/audio/DecoderTestUtil.h"

using namespace decodertest;

namespace {

// Frame boundaries of a stream whose frames all follow each other (no garbage).
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& s) {
  static const int kKbps[2][15] = {
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
  static const int kRate[3] = {44100, 48000, 32000};
  std::vector<size_t> out;
  size_t pos = 0;
  while (pos + 4 <= s.size() && s[pos] == 0xFF && (s[pos + 1] & 0xE0) == 0xE0) {
    const bool mpeg1 = (s[pos + 1] & 0x08) != 0;
    const int kbps = kKbps[mpeg1 ? 0 : 1][s[pos + 2] >> 4];
    const int rate = kRate[(s[pos + 2] >> 2) & 3] / (mpeg1 ? 1 : 2);
    const size_t len = size_t((mpeg1 ? 144 : 72) * kbps * 1000 / rate + ((s[pos + 2] >> 1) & 1));
    if (kbps == 0 || len == 0) break;
    out.push_back(pos);
    pos += len;
  }
  return out;
}

// Writes `bits` bits of value at bit offset `at` of p (big-endian bit order).
void PutBits(uint8_t* p, size_t at, int bits, uint32_t value) {
  for (int i = 0; i < bits; ++i) {
    const size_t bit = at + size_t(i);
    const uint8_t mask = uint8_t(0x80 >> (bit & 7));
    if ((value >> (bits - 1 - i)) & 1) {
      p[bit >> 3] |= mask;
    } else {
      p[bit >> 3] &= uint8_t(~mask);
    }
  }
}

struct FileCase {
  const char* file;
  int expectedSamples;  // -1: anything
};

class RobustnessFileTest : public ::testing::TestWithParam<FileCase> {};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }

TEST_P(RobustnessFileTest, DecodesWithoutFaultAndEnds) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  const std::vector<uint8_t> data =
      ReadFile(SharedFile(std::string("robustness/") + GetParam().file));
  ASSERT_FALSE(data.empty());
  for (size_t chunk : {size_t(0), size_t(1), size_t(8192)}) {
    const DecodeResult r = DecodeAll(data, chunk);
    EXPECT_TRUE(r.ended) << "chunk " << chunk;
    if (GetParam().expectedSamples >= 0) {
      EXPECT_EQ(r.pcm.size(), size_t(GetParam().expectedSamples)) << "chunk " << chunk;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RobustnessFileTest,
    ::testing::Values(
        FileCase{"l3-nonstandard-apetag.bit", 1152}, FileCase{"l3-nonstandard-big-iscf.bit", -1},
        FileCase{"l3-nonstandard-compl-sideinfo-bigvalues.bit", -1},
        FileCase{"l3-nonstandard-compl-sideinfo-blocktype.bit", -1},
        FileCase{"l3-nonstandard-compl-sideinfo-size.bit", -1},
        FileCase{"l3-nonstandard-he_44_48khz.bit", -1},
        FileCase{"l3-nonstandard-id3v1-apetag.bit", 1152},
        FileCase{"l3-nonstandard-id3v1.bit", 1152}, FileCase{"l3-nonstandard-id3v2-only.bit", 0},
        FileCase{"l3-nonstandard-id3v2.bit", 1152}, FileCase{"l3-nonstandard-sideinfo-size.bit", 0},
        FileCase{"l3-nonstandard-small.bit", 0},
        FileCase{"l3-nonstandard-sin1k0db_lame_vbrtag.bit", -1},
        FileCase{"l3-nonstandard-vbrtag-corrupted.bit", 0},
        FileCase{"l3-nonstandard-vbrtag-empty.bit", 0},
        FileCase{"l3-nonstandard-vbrtag-noframes.bit", 0},
        FileCase{"l3-nonstandard-vbrtag-only.bit", 0},
        FileCase{"l3-nonstandard-vbrtag-oob-read.bit", -1}, FileCase{"l3-compl-cut.mp3", -1}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
      std::string n = info.param.file;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

// A stream with a damaged stretch in the middle: frames 50-59 of l3-compl (48 kHz mono, no CRC).
class DamagedStretchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
    clean_ = ReadFile(SharedFile("iso11172-4/l3-compl.bit"));
    offsets_ = FrameOffsets(clean_);
    ASSERT_GE(offsets_.size(), 216u);
    reference_ = DecodeAll(clean_);
    ASSERT_EQ(reference_.frameFormat.size(), 216u);
  }

  // Decoding resumed: the last 100 frames are exactly those of the clean stream.
  void ExpectResumed(const std::vector<uint8_t>& damaged, size_t minFrames) {
    const DecodeResult r = DecodeAll(damaged);
    EXPECT_TRUE(r.ended);
    ASSERT_GE(r.frameFormat.size(), minFrames);
    ASSERT_GE(r.pcm.size(), 100u * 1152);
    const size_t tail = 100 * 1152;
    EXPECT_TRUE(std::equal(r.pcm.end() - tail, r.pcm.end(), reference_.pcm.end() - tail));
  }

  template <typename F>
  std::vector<uint8_t> WithSideInfo(F change) {
    std::vector<uint8_t> s = clean_;
    for (size_t f = 50; f < 60; ++f) change(s.data() + offsets_[f] + 4);
    return s;
  }

  std::vector<uint8_t> clean_;
  std::vector<size_t> offsets_;
  DecodeResult reference_;
};

// Side information the standard forbids or that points outside the granule, written into both
// granules of frames 50-59. Bit offsets are those of MPEG-1 mono side information.
struct SideInfoCase {
  const char* name;
  void (*apply)(uint8_t* side);
};

constexpr size_t kGranule[2] = {18, 18 + 59};

const SideInfoCase kSideInfoCases[] = {
    {"big_values_above_288",
     [](uint8_t* s) {
       for (size_t g : kGranule) PutBits(s, g + 12, 9, 511);
     }},
    {"part2_3_length_past_granule",
     [](uint8_t* s) {
       for (size_t g : kGranule) PutBits(s, g, 12, 4095);
     }},
    {"part2_3_length_shorter_than_scale_factors",
     [](uint8_t* s) {
       for (size_t g : kGranule) {
         PutBits(s, g, 12, 3);
         PutBits(s, g + 29, 4, 15);  // scalefac_compress: 4 + 3 bits per band
       }
     }},
    {"tables_4_and_14",
     [](uint8_t* s) {
       for (size_t g : kGranule) {
         PutBits(s, g + 33, 1, 0);
         PutBits(s, g + 34, 5, 4);
         PutBits(s, g + 39, 5, 14);
       }
     }},
    {"regions_past_big_values_and_576",
     [](uint8_t* s) {
       for (size_t g : kGranule) {
         PutBits(s, g + 33, 1, 0);
         PutBits(s, g + 49, 4, 15);
         PutBits(s, g + 53, 3, 7);
       }
     }},
    {"window_switching_with_block_type_0",
     [](uint8_t* s) {
       for (size_t g : kGranule) {
         PutBits(s, g + 33, 1, 1);
         PutBits(s, g + 34, 2, 0);
       }
     }},
    {"main_data_begin_beyond_reservoir", [](uint8_t* s) { PutBits(s, 0, 9, 511); }},
};

TEST_F(DamagedStretchTest, ForbiddenSideInformation) {
  for (const SideInfoCase& c : kSideInfoCases) {
    SCOPED_TRACE(c.name);
    ExpectResumed(WithSideInfo(c.apply), 200);
  }
}

TEST_F(DamagedStretchTest, ReservedHeaderValues) {
  struct HeaderCase {
    const char* name;
    void (*apply)(uint8_t* header);
  };
  const HeaderCase cases[] = {
      {"bitrate_index_15", [](uint8_t* h) { h[2] |= 0xF0; }},
      {"sampling_index_3", [](uint8_t* h) { h[2] |= 0x0C; }},
      {"layer_0", [](uint8_t* h) { h[1] &= 0xF9; }},
      {"version_reserved", [](uint8_t* h) { h[1] = uint8_t((h[1] & 0xE7) | 0x08); }},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> s = clean_;
    for (size_t f = 50; f < 60; ++f) c.apply(s.data() + offsets_[f]);
    ExpectResumed(s, 150);
  }
}

TEST_F(DamagedStretchTest, TruncatedFramesAndInsertedGarbage) {
  std::vector<uint8_t> s(clean_.begin(), clean_.begin() + long(offsets_[50]));
  std::mt19937 rng(7);
  for (size_t f = 50; f < 60; ++f) {
    // Half of each frame, then a few random bytes.
    s.insert(s.end(), clean_.begin() + long(offsets_[f]), clean_.begin() + long(offsets_[f] + 90));
    for (int i = 0; i < 37; ++i) s.push_back(uint8_t(rng()));
  }
  s.insert(s.end(), clean_.begin() + long(offsets_[60]), clean_.end());
  ExpectResumed(s, 150);
}

TEST_F(DamagedStretchTest, CutAtFrameBoundaryPlaysNothingUntilDataIsComplete) {
  // l3-sin1k0db uses the bit reservoir on every frame: starting in the middle, the first frames
  // point at data that was cut off and must stay silent, not turn into noise.
  const std::vector<uint8_t> full = ReadFile(SharedFile("iso11172-4/l3-sin1k0db.bit"));
  const DecodeResult whole = DecodeAll(full);
  size_t start = 0;
  while (start + 1 < full.size() && !(full[start] == 0xFF && (full[start + 1] & 0xE0) == 0xE0))
    ++start;
  std::vector<uint8_t> body(full.begin() + long(start), full.end());
  const std::vector<size_t> offsets = FrameOffsets(body);
  ASSERT_GT(offsets.size(), 200u);
  const std::vector<uint8_t> cut(body.begin() + long(offsets[100]), body.end());
  const DecodeResult r = DecodeAll(cut);
  EXPECT_GE(r.skipped, 1);
  ASSERT_GT(r.frameFormat.size(), 100u);
  // Every frame is either played or skipped (the stream's last frame is truncated).
  EXPECT_LE(offsets.size() - 100 - (r.frameFormat.size() + size_t(r.skipped)), 1u);
  // After two frames the filter states no longer remember the cut: the output is the original.
  const size_t tail = (r.frameFormat.size() - 2) * 2304;
  EXPECT_TRUE(std::equal(r.pcm.end() - long(tail), r.pcm.end(), whole.pcm.end() - long(tail)));
}

TEST(MpegAudioDecoderRobustness, RandomBytesCostBoundedWorkAndPlayNothing) {
  std::mt19937 rng(1);
  std::vector<uint8_t> noise(256 * 1024);
  for (uint8_t& b : noise) b = uint8_t(rng());
  const DecodeResult r = DecodeAll(noise);
  EXPECT_TRUE(r.ended);
  EXPECT_LT(r.calls, int(noise.size()));
  EXPECT_LE(r.pcm.size(), 4u * 2304);  // a chance header pair may slip through, not more
}

TEST(MpegAudioDecoderRobustness, FreeFormatHeaderWithoutSecondSyncIsDropped) {
  // A free-format MPEG-1 header followed by bytes that never contain another sync word.
  std::vector<uint8_t> s = {0xFF, 0xFB, 0x00, 0xC4};
  s.resize(10000, 0x55);
  const DecodeResult r = DecodeAll(s);
  EXPECT_TRUE(r.ended);
  EXPECT_TRUE(r.pcm.empty());
}

TEST(MpegAudioDecoderRobustness, BadFramesOnlyEndWithoutOutput) {
  // Headers that each promise a frame where no next header follows: none of them is a frame.
  std::vector<uint8_t> s;
  for (int f = 0; f < 2000; ++f) {
    std::vector<uint8_t> frame(418, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0xC4;
    s.insert(s.end(), frame.begin(), frame.end());
  }
  const DecodeResult r = DecodeAll(s);
  EXPECT_TRUE(r.ended);
  EXPECT_LE(r.pcm.size(), 1152u);  // the last one, where the stream ends right after it
  EXPECT_LT(r.calls, 3 * 2000 + 1000);
}

TEST(MpegAudioDecoderRobustness, FramesWhoseDataPrecedesTheStreamStaySilent) {
  // Every frame claims 511 bytes of earlier data; only once that much has gone by can any
  // frame be decoded, and the frames before must not play.
  std::vector<uint8_t> s;
  for (int f = 0; f < 20; ++f) {
    std::vector<uint8_t> frame(96, 0);  // 32 kbit/s at 48 kHz, mono
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x14;
    frame[3] = 0xC4;
    PutBits(frame.data() + 4, 0, 9, 511);
    s.insert(s.end(), frame.begin(), frame.end());
  }
  const DecodeResult r = DecodeAll(s);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.skipped, 7);  // 75 bytes of main data a frame: 7 frames until 511 are there
  EXPECT_EQ(r.frameFormat.size(), 13u);
}

}  // namespace

namespace {

TEST(MpegAudioDecoderRobustness, CrcMismatchMutesTheFrameAndDecodingGoesOn) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  // l3-hecommon carries a CRC on some frames; damage the side information of the first of those
  // after frame 10.
  std::vector<uint8_t> s = ReadFile(SharedFile("iso11172-4/l3-hecommon.bit"));
  const DecodeResult clean = DecodeAll(s);
  const std::vector<size_t> offsets = FrameOffsets(s);
  size_t damaged = 0;
  for (size_t f = 10; f < offsets.size() && damaged == 0; ++f) {
    if ((s[offsets[f] + 1] & 1) == 0) damaged = f;
  }
  ASSERT_NE(damaged, 0u);
  s[offsets[damaged] + 6 + 3] ^= 0x10;  // a bit of part2_3_length of granule 0, left channel

  MpegAudioDecoder* core = nullptr;
  ASSERT_EQ(CreateMpegAudioDecoder(&core), 0u);
  std::vector<uint32_t> statuses;
  std::vector<int16_t> pcm;
  int16_t out[kMpegMaxFrameBytes / 2];
  size_t pos = 0;
  for (int calls = 0; calls < 10000; ++calls) {
    pos += core->Feed(s.data() + pos, s.size() - pos);
    if (pos == s.size()) core->SetEndOfInput();
    size_t produced = 0;
    const uint32_t status = core->DecodeFrame(out, sizeof out, produced);
    if (status == kMpegEnded) break;
    if (produced > 0) {
      statuses.push_back(status);
      pcm.insert(pcm.end(), out, out + produced / 2);
    }
  }
  ASSERT_NE(core->GetStreamInfo(), nullptr);
  core->Release();
  ASSERT_EQ(statuses.size(), clean.frameFormat.size());
  for (size_t f = 0; f < statuses.size(); ++f) {
    EXPECT_EQ(statuses[f], f == damaged ? kMpegInfoCrcMismatch : kMpegOk) << "frame " << f;
  }
  // Two frames later the muted frame has left the filter states.
  const size_t from = (damaged + 2) * 2304;
  EXPECT_TRUE(std::equal(pcm.begin() + long(from), pcm.end(), clean.pcm.begin() + long(from)));
}

}  // namespace
