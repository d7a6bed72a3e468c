/*
 * Checks the Layer III frame header parser on hand-built four-byte headers, then ScanMp3CbrStream
 * on whole files made by the mp3fixture helpers. Constant-bit-rate files from lame are accepted
 * with their first frame's fields, frame count and data span. Other streams are refused with a
 * non-empty reason, and ID3v2 and ID3v1 tags are left out of the data span. An empty path from
 * Make means the fixture tools failed, and the test stops.
 */
#include "archivefile/Mp3CbrStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Mp3Fixture.h"

using namespace kestrune;

namespace {

struct HeaderCase {
  std::vector<uint8_t> bytes;
  bool ok;
  int version;
  uint32_t kbps, rate, frameBytes;
  uint8_t mode;
};

TEST(Mp3CbrFrameHeader, ParsesLayerThreeHeaders) {
  // In 0x90, the third byte gives bitrate index 9 (128 kbit/s), rate index 0 (44100 Hz) and no
  // padding: 144 * 128000 / 44100 = 417 bytes, and 0x92 adds the padding byte for 418. The top two
  // bits of the fourth byte, 01, 00, 10 and 11, give modes 1, 0, 2 and 3. Refused are layer bits
  // for Layer II in 0xFD, bitrate index 0 and 15, rate index 3, version bits 01 in 0xEB, and a
  // missing sync.
  const HeaderCase cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, true, 1, 128, 44100, 417, 1},  // joint stereo
      {{0xFF, 0xFB, 0x92, 0x04}, true, 1, 128, 44100, 418, 0},  // padded, stereo
      {{0xFF, 0xFB, 0xE4, 0x84}, true, 1, 320, 48000, 960, 2},  // dual channel
      {{0xFF, 0xF3, 0x40, 0xC4}, true, 2, 32, 22050, 104, 3},   // MPEG-2 mono
      {{0xFF, 0xE3, 0x28, 0x84}, true, 25, 16, 8000, 144, 2},   // MPEG-2.5
      {{0xFF, 0xFD, 0x90, 0x64}, false, 0, 0, 0, 0, 0},                        // Layer II
      {{0xFF, 0xFB, 0x00, 0x64}, false, 0, 0, 0, 0, 0},                        // free format
      {{0xFF, 0xFB, 0xF0, 0x64}, false, 0, 0, 0, 0, 0},                        // forbidden bit rate
      {{0xFF, 0xFB, 0x9C, 0x64}, false, 0, 0, 0, 0, 0},                        // reserved sampling rate
      {{0xFF, 0xEB, 0x90, 0x64}, false, 0, 0, 0, 0, 0},                        // reserved version
      {{0xFE, 0xFB, 0x90, 0x64}, false, 0, 0, 0, 0, 0},                        // no sync
      {{0xFF, 0xFB, 0x90}, false, 0, 0, 0, 0, 0},                              // too short
  };
  for (const HeaderCase& c : cases) {
    Mp3CbrFrameHeader h;
    ASSERT_EQ(Mp3CbrFrameHeader::Parse(c.bytes, h), c.ok) << testing::PrintToString(c.bytes);
    if (!c.ok) continue;
    // Version 25 stands for MPEG-2.5.
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.bitrateKbps, c.kbps);
    EXPECT_EQ(h.sampleRate, c.rate);
    EXPECT_EQ(h.frameBytes, c.frameBytes);
    EXPECT_EQ(h.channelMode, c.mode);
  }
}

struct LameCase {
  const char* name;
  int rate, channels;
  const char* lameArgs;
  int version;
  uint32_t kbps;
  uint8_t mode;
};

void PrintTo(const LameCase& c, std::ostream* os) { *os << c.name; }

class Mp3CbrScan : public testing::TestWithParam<LameCase> {};

TEST_P(Mp3CbrScan, AcceptsLameConstantBitRate) {
  const LameCase& c = GetParam();
  const std::string path = mp3fixture::Make(c.name, c.rate, c.channels, 1.5, c.lameArgs);
  ASSERT_FALSE(path.empty()) << "sox or lame failed";
  const std::vector<uint8_t> bytes = mp3fixture::ReadAll(path);
  const Result<Mp3CbrStream> scan = ScanMp3CbrStream(bytes);
  ASSERT_TRUE(scan) << scan.Reason();
  const Mp3CbrStream& s = *scan;
  EXPECT_EQ(s.first.version, c.version);
  EXPECT_EQ(s.first.bitrateKbps, c.kbps);
  EXPECT_EQ(s.first.sampleRate, uint32_t(c.rate));
  EXPECT_EQ(s.first.channelMode, c.mode);
  // The whole fixture file is frames from byte 0.
  EXPECT_EQ(s.dataOffset, 0u);
  EXPECT_EQ(s.dataBytes, bytes.size());
  // Frames times samples per frame must cover the 1.5 s of generated audio.
  EXPECT_GE(s.frameCount * s.first.samplesPerFrame, uint32_t(c.rate * 1.5));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Mp3CbrScan,
    testing::Values(LameCase{"cbr128_44k_joint", 44100, 2, "--cbr -b 128 -m j", 1, 128, 1},
                    LameCase{"cbr320_48k_stereo", 48000, 2, "--cbr -b 320 -m s", 1, 320, 0},
                    LameCase{"cbr64_22k_mono", 22050, 1, "--cbr -b 64 -m m", 2, 64, 3},
                    LameCase{"cbr16_8k_dual", 8000, 2, "--cbr -b 16 -m d", 25, 16, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3CbrScan, RefusesWhatIsNotConstantBitRateLayerThree) {
  const std::string a = mp3fixture::Make("cbr128_44k_joint", 44100, 2, 1.5, "--cbr -b 128 -m j");
  const std::string b = mp3fixture::Make("cbr64_44k_joint", 44100, 2, 1.5, "--cbr -b 64 -m j");
  const std::string vbr = mp3fixture::Make("vbr_44k", 44100, 2, 1.5, "-V 4");
  ASSERT_FALSE(a.empty() || b.empty() || vbr.empty()) << "sox or lame failed";
  const std::vector<uint8_t> cbr = mp3fixture::ReadAll(a);

  std::vector<uint8_t> rateChange = cbr;
  const std::vector<uint8_t> other = mp3fixture::ReadAll(b);
  rateChange.insert(rateChange.end(), other.begin(), other.end());
  std::vector<uint8_t> junk = cbr;
  junk[cbr.size() / 2] ^= 0xFF;  // somewhere inside; the scan hits a bad header or a cut frame
  // A zero byte inserted a little past the third frame shifts every later frame boundary by one.
  junk.insert(junk.begin() + 417 * 3 + 1, 0x00);
  std::vector<uint8_t> cut(cbr.begin(), cbr.end() - 1);
  const std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'};

  const std::vector<std::vector<uint8_t>> refused = {
      rateChange, mp3fixture::ReadAll(vbr), junk, cut, wave, {}};
  for (size_t i = 0; i < refused.size(); ++i) {
    const Result<Mp3CbrStream> scan = ScanMp3CbrStream(refused[i]);
    EXPECT_FALSE(scan) << i;
    EXPECT_FALSE(scan.Reason().empty()) << i;
  }
}

TEST(Mp3CbrScan, SkipsId3Tags) {
  const std::string a = mp3fixture::Make("cbr128_44k_joint", 44100, 2, 1.5, "--cbr -b 128 -m j");
  ASSERT_FALSE(a.empty());
  const std::vector<uint8_t> frames = mp3fixture::ReadAll(a);
  // ID3v2 tag of 10 + 20 bytes in front, ID3v1 tag of 128 bytes behind.
  std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  tagged.resize(30, 0);
  tagged.insert(tagged.end(), frames.begin(), frames.end());
  std::vector<uint8_t> v1(128, 0);
  v1[0] = 'T', v1[1] = 'A', v1[2] = 'G';
  tagged.insert(tagged.end(), v1.begin(), v1.end());
  const Result<Mp3CbrStream> scan = ScanMp3CbrStream(tagged);
  ASSERT_TRUE(scan) << scan.Reason();
  const Mp3CbrStream& s = *scan;
  // The frames start right after the 30-byte tag, and the 128-byte TAG block is not counted in the
  // data.
  EXPECT_EQ(s.dataOffset, 30u);
  EXPECT_EQ(s.dataBytes, frames.size());
}

}  // namespace
