// Number encodings, stream format arithmetic and the byte layout of index records.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "archivefile/ArchiveNumbers.h"
#include "archivefile/CKestruneFile.h"
#include "segments/Mp3StreamFormat.h"

using namespace kestrune;

namespace {

// Five-byte numbers hold seven bits per byte, least significant group first. So 0x80 becomes {0,
// 1, 0, 0, 0}, and 0xFFFFFFFF uses only four bits of the fifth byte, which reads 0x0F.
TEST(ArchiveNumbers, FiveByteLayoutAndRoundTrip) {
  struct Case {
    uint32_t value;
    std::array<uint8_t, 5> bytes;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0}},
      {1, {1, 0, 0, 0, 0}},
      {0x7F, {0x7F, 0, 0, 0, 0}},
      {0x80, {0, 1, 0, 0, 0}},
      {0x0A5A5A5A, {0x5A, 0x34, 0x69, 0x52, 0x00}},
      {0xFFFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F, 0x0F}},
  };
  // Each case is checked both ways: encoding must give exactly the listed bytes, and decoding
  // those bytes must give the value back.
  for (const Case& c : cases) {
    std::array<uint8_t, 5> out{};
    PutNumber5(out.data(), c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
    EXPECT_EQ(GetNumber5(c.bytes.data()), c.value) << c.value;
  }
  // Bits above each seven-bit group and above bit 31 do not count.
  const uint8_t noisy[5] = {0x81, 0x80, 0x80, 0x80, 0xF0};
  // 0x81 keeps only its low seven bits, 1. The 0x80 bytes contribute nothing, and every set bit of
  // 0xF0 would land above bit 31.
  EXPECT_EQ(GetNumber5(noisy), 1u);
}

// Ten seven-bit groups hold 70 bits, so the last byte carries only bit 63 and is 0 or 1, and no
// byte has its top bit set.
TEST(ArchiveNumbers, TenByteLayoutAndRoundTrip) {
  const uint64_t values[] = {0, 1, 0x07DC07120E050901ull, 0x7FFFFFFFFFFFFFFFull,
                             0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};
  for (uint64_t v : values) {
    uint8_t out[10];
    PutNumber10(out, v);
    for (uint8_t b : out) EXPECT_LE(b, 0x7F);
    EXPECT_EQ(out[9], v >> 63);
    EXPECT_EQ(GetNumber10(out), v);
  }
}

// One parameter row: the group size, frames per group and samples per frame expected for a bitrate
// code and sample rate.
struct FormatCase {
  uint16_t code;
  uint16_t rate;
  uint32_t groupBytes;
  uint32_t framesPerGroup;
  uint32_t samplesPerFrame;
};

// gtest prints a failing parameter with this rather than as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << "code " << c.code << " at " << c.rate << " Hz";
}

class StreamFormatGroups : public testing::TestWithParam<FormatCase> {};

// Codes that are standard bit rates give one-frame groups, e.g. 144 * 128000 / 44100 = 417 bytes
// at 128 and 44100 Hz. The other codes give groups whose sums match a pattern of standard frames:
// code 14 at 22050 Hz is three 52-byte frames and one 26-byte frame, 182 bytes for four frames. In
// these cases rates of 32000 Hz and up give 1152 samples and lower rates 576. A zero code or rate
// gives a zero group size.
TEST_P(StreamFormatGroups, GroupBytesAndFrames) {
  const FormatCase& c = GetParam();
  const Mp3StreamFormat f{c.code, c.rate, 0};
  EXPECT_EQ(f.GetGroupBytes(), c.groupBytes);
  EXPECT_EQ(f.GetFramesPerGroup(), c.framesPerGroup);
  EXPECT_EQ(f.GetSamplesPerFrame(), c.samplesPerFrame);
}

// F(16) = 52, F(8) = 26, F(24) = 78 at 22050 Hz; each frame size is truncated before the sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamFormatGroups,
    testing::Values(FormatCase{12, 22050, 52 + 26, 2, 576}, FormatCase{14, 22050, 182, 4, 576},
                    FormatCase{18, 22050, 3 * 52 + 78, 4, 576},
                    FormatCase{20, 22050, 78 + 52, 2, 576}, FormatCase{128, 44100, 417, 1, 1152},
                    FormatCase{320, 48000, 960, 1, 1152}, FormatCase{64, 22050, 208, 1, 576},
                    FormatCase{16, 8000, 144, 1, 576}, FormatCase{32, 32000, 144, 1, 1152},
                    FormatCase{128, 0, 0, 1, 576}, FormatCase{0, 44100, 0, 1, 1152}));

// Durations count whole groups only. 100 groups of 1152 / 44100 s make 2612.2 ms, truncated to
// 2612. A second is 38.3 groups, so the rounding flag chooses 38 or 39 groups.
TEST(Mp3StreamFormat, MillisecondsAndBytes) {
  const Mp3StreamFormat cbr{128, 44100, 0};  // 417-byte frames of 26.122 ms
  EXPECT_EQ(cbr.GetMsForBytes(417 * 100), 2612u);
  EXPECT_EQ(cbr.GetMsForBytes(417 * 100 + 416), 2612u);  // partial groups do not count
  EXPECT_EQ(cbr.GetBytesForMs(1000, false), 38u * 417);
  EXPECT_EQ(cbr.GetBytesForMs(1000, true), 39u * 417);
  EXPECT_EQ(cbr.GetBytesForMs(0, true), 0u);

  const Mp3StreamFormat pattern{14, 22050, 0};  // 182-byte groups of 4 x 26.122 ms
  // 4 * 576 / 22050 s = 104.4898 ms. 1044 ms is 9.99 groups: 9 rounding down and 10 rounding up.
  EXPECT_NEAR(pattern.GetGroupDurationMs(), 104.4898, 1e-4);
  EXPECT_EQ(pattern.GetMsForBytes(182 * 10), 1044u);
  EXPECT_EQ(pattern.GetBytesForMs(1044, false), 9u * 182);
  EXPECT_EQ(pattern.GetBytesForMs(1044, true), 10u * 182);

  // A default format has no group size, and both conversions give 0.
  const Mp3StreamFormat none{};
  EXPECT_EQ(none.GetMsForBytes(100000), 0u);
  EXPECT_EQ(none.GetBytesForMs(1000, true), 0u);

  // A large byte count saturates rather than wrapping.
  const Mp3StreamFormat slow{8, 8000, 0};
  // Code 8 at 8000 Hz has 72-byte frames lasting 72 ms, one millisecond per byte. Four times
  // 0xFFFFFFFF bytes is therefore four times the largest 32-bit millisecond count.
  EXPECT_EQ(slow.GetMsForBytes(0xFFFFFFFFull * 4), 0xFFFFFFFFu);
}

// The 184-byte record holds a five-byte offset, a five-byte length and a ten-byte packed start.
// Then come selection length, bitrate code, sample rate and format byte as five-byte numbers at
// bytes 20 to 39, then 15 zero bytes, the skim byte at 55, and a 128-byte notes field at 56.
TEST(CKestruneFile, SegmentHeaderBytes) {
  CKestruneFile::SegmentHeader h;
  h.dataOffset = 1000;
  h.dataLength = 2000;
  h.startPacked = 0x07DC07120E050901ull;
  h.selectionLengthMs = 61000;
  h.bitrateCode = 14;
  h.sampleRate = 22050;
  h.formatByte = 3;
  h.skimByte = '1';
  // 200 characters of notes are cut to 127 so that a terminating zero fits at byte 183.
  h.notes = std::string(200, 'n');
  uint8_t bytes[CKestruneFile::kSegmentHeaderBytes];
  ByteWriter out(bytes, sizeof bytes);
  h.Encode(out);
  EXPECT_TRUE(out.Ok());
  EXPECT_EQ(out.Remaining(), 0u);
  EXPECT_EQ(GetNumber5(bytes + 0), 1000u);
  EXPECT_EQ(GetNumber5(bytes + 5), 2000u);
  EXPECT_EQ(GetNumber10(bytes + 10), 0x07DC07120E050901ull);
  EXPECT_EQ(GetNumber5(bytes + 20), 61000u);
  EXPECT_EQ(GetNumber5(bytes + 25), 14u);
  EXPECT_EQ(GetNumber5(bytes + 30), 22050u);
  EXPECT_EQ(GetNumber5(bytes + 35), 3u);
  for (int i = 40; i < 55; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[55], '1');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 56)), std::string(127, 'n'));
  EXPECT_EQ(bytes[183], 0);

  ByteReader in(bytes, sizeof bytes);
  // Decoding must consume exactly the 184 bytes and return the encoded fields, with the notes as
  // cut.
  const CKestruneFile::SegmentHeader back = CKestruneFile::SegmentHeader::Decode(in);
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(back.dataOffset, 1000u);
  EXPECT_EQ(back.startPacked, h.startPacked);
  EXPECT_EQ(back.notes, std::string(127, 'n'));
  EXPECT_EQ(back.skimByte, '1');

  // A notes field with no terminating zero (a foreign file) reads as its 128 bytes.
  for (int i = 56; i < 184; ++i) bytes[i] = 'x';
  ByteReader foreign(bytes, sizeof bytes);
  EXPECT_EQ(CKestruneFile::SegmentHeader::Decode(foreign).notes.size(), 128u);

  // One byte short, either way, fails the cursor.
  ByteReader shortIn(bytes, sizeof bytes - 1);
  (void)CKestruneFile::SegmentHeader::Decode(shortIn);
  // The short read shows only in the cursor's state; the returned header is ignored.
  EXPECT_FALSE(shortIn.Ok());
  ByteWriter shortOut(bytes, sizeof bytes - 1);
  h.Encode(shortOut);
  EXPECT_FALSE(shortOut.Ok());
}

// CutText keeps at most the given number of bytes, stops at an embedded zero byte, and backs off
// to a UTF-8 character start. For example, 31 'a' plus the two-byte é is 33 bytes; dropping only
// the last byte would split é, so both of its bytes go.
TEST(CKestruneFile, TextsAreCutWithoutSplittingCharacters) {
  EXPECT_EQ(CKestruneFile::CutText(std::string(40, 'a'), 32), std::string(32, 'a'));
  EXPECT_EQ(CKestruneFile::CutText("abc", 32), "abc");
  EXPECT_EQ(CKestruneFile::CutText(std::string("ab\0cd", 5), 32), "ab");
  // "é" is two bytes; cutting after its first byte would leave an invalid sequence.
  EXPECT_EQ(CKestruneFile::CutText(std::string(31, 'a') + "\xC3\xA9", 32), std::string(31, 'a'));
}

// The trailer is two five-byte numbers. Encoding 421 reads back from all ten bytes. A nine-byte
// reader is refused, and so is a flipped bit in byte 7, inside the second number.
TEST(CKestruneFile, TrailerSignature) {
  uint8_t t[10];
  ByteWriter out(t, sizeof t);
  CKestruneFile::EncodeTrailer(out, 421);
  EXPECT_TRUE(out.Ok());
  uint32_t s = 0;
  ByteReader whole(t, sizeof t);
  EXPECT_TRUE(CKestruneFile::DecodeTrailer(whole, s));
  EXPECT_EQ(s, 421u);
  ByteReader cut(t, sizeof t - 1);
  EXPECT_FALSE(CKestruneFile::DecodeTrailer(cut, s));
  t[7] ^= 1;
  ByteReader damaged(t, sizeof t);
  EXPECT_FALSE(CKestruneFile::DecodeTrailer(damaged, s));
}

}  // namespace
