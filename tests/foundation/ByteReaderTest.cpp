// The byte reader and writer: values in both byte orders, reads and writes that fit exactly and
// those one byte too long, and failures that stick.
#include "foundation/ByteReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ByteWriter.h"

using namespace kestrune;

namespace {

constexpr std::array<uint8_t, 8> kBytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

struct NumberCase {
  const char* name;
  size_t width;
  ByteOrder order;
  uint64_t value;  // of the first `width` bytes of kBytes
};

const NumberCase kNumbers[] = {
    {"u8", 1, ByteOrder::kLittle, 0x01},
    {"u16 le", 2, ByteOrder::kLittle, 0x2301},
    {"u32 le", 4, ByteOrder::kLittle, 0x67452301},
    {"u64 le", 8, ByteOrder::kLittle, 0xEFCDAB8967452301},
    {"u8 be", 1, ByteOrder::kBig, 0x01},
    {"u16 be", 2, ByteOrder::kBig, 0x0123},
    {"u32 be", 4, ByteOrder::kBig, 0x01234567},
    {"u64 be", 8, ByteOrder::kBig, 0x0123456789ABCDEF},
};

uint64_t ReadNumber(ByteReader& in, size_t width) {
  switch (width) {
    case 1: return in.U8();
    case 2: return in.U16();
    case 4: return in.U32();
    default: return in.U64();
  }
}

void WriteNumber(ByteWriter& out, size_t width, uint64_t value) {
  switch (width) {
    case 1: out.U8(uint8_t(value)); break;
    case 2: out.U16(uint16_t(value)); break;
    case 4: out.U32(uint32_t(value)); break;
    default: out.U64(value); break;
  }
}

TEST(ByteReader, NumbersInBothOrdersAtTheEndAndOnePast) {
  for (const NumberCase& c : kNumbers) {
    // N bytes hold the number exactly.
    ByteReader exact(kBytes.data(), c.width, c.order);
    EXPECT_EQ(ReadNumber(exact, c.width), c.value) << c.name;
    EXPECT_TRUE(exact.Ok()) << c.name;
    EXPECT_EQ(exact.Position(), c.width) << c.name;
    EXPECT_EQ(exact.Remaining(), 0u) << c.name;

    // N - 1 bytes: the read fails, reads as zero and leaves the position.
    ByteReader shorter(kBytes.data(), c.width - 1, c.order);
    EXPECT_EQ(ReadNumber(shorter, c.width), 0u) << c.name;
    EXPECT_FALSE(shorter.Ok()) << c.name;
    EXPECT_EQ(shorter.Position(), 0u) << c.name;
    EXPECT_EQ(shorter.FailedAt(), 0u) << c.name;

    // The writer: N bytes fit, N + 1 wanted in N do not, and nothing is written then.
    std::array<uint8_t, 8> written{};
    ByteWriter out(written.data(), c.width, c.order);
    WriteNumber(out, c.width, c.value);
    EXPECT_TRUE(out.Ok()) << c.name;
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + long(c.width), kBytes.begin())) << c.name;
    std::array<uint8_t, 8> untouched{};
    ByteWriter tooSmall(untouched.data(), c.width - 1, c.order);
    WriteNumber(tooSmall, c.width, c.value);
    EXPECT_FALSE(tooSmall.Ok()) << c.name;
    EXPECT_EQ(tooSmall.Position(), 0u) << c.name;
    EXPECT_EQ(untouched, (std::array<uint8_t, 8>{})) << c.name;
  }
}

TEST(ByteReader, AFailedReadSticksAndKeepsItsPlace) {
  struct Case {
    const char* name;
    std::function<void(ByteReader&)> failingRead;
  };
  const Case cases[] = {
      {"u32 over the end", [](ByteReader& in) { (void)in.U32(); }},
      {"bytes over the end", [](ByteReader& in) { EXPECT_TRUE(in.Bytes(4).empty()); }},
      {"skip over the end", [](ByteReader& in) { in.Skip(4); }},
      {"text over the end", [](ByteReader& in) { EXPECT_EQ(in.Text(4), ""); }},
      {"seek past the end", [](ByteReader& in) { in.Seek(9); }},
  };
  for (const Case& c : cases) {
    ByteReader in(kBytes.data(), kBytes.size());
    in.Skip(5);
    c.failingRead(in);
    EXPECT_FALSE(in.Ok()) << c.name;
    EXPECT_EQ(in.Position(), 5u) << c.name;
    EXPECT_EQ(in.FailedAt(), 5u) << c.name;
    // Every later read fails, even one that would fit, and the first failure's place is kept.
    EXPECT_EQ(in.U8(), 0u) << c.name;
    in.Seek(0);
    EXPECT_EQ(in.U8(), 0u) << c.name;
    EXPECT_EQ(in.Position(), 5u) << c.name;
    EXPECT_EQ(in.FailedAt(), 5u) << c.name;
    EXPECT_FALSE(in.Ok()) << c.name;
  }
}

TEST(ByteReader, RunsTextsAndPositions) {
  const std::string field("abc\0zz\0\0", 8);
  ByteReader in(field.data(), field.size());
  EXPECT_EQ(in.Text(8), "abc");  // up to the first NUL
  EXPECT_EQ(in.Remaining(), 0u);
  in.Seek(4);
  EXPECT_EQ(in.Text(2), "zz");  // a field without NUL is all text
  const std::span<const uint8_t> rest = in.Bytes(2);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest.data(), reinterpret_cast<const uint8_t*>(field.data()) + 6);
  EXPECT_TRUE(in.Ok());

  uint8_t copy[3] = {9, 9, 9};
  ByteReader bytes(kBytes.data(), 4);
  bytes.CopyTo(copy, 3);
  EXPECT_EQ(copy[2], 0x45);
  bytes.CopyTo(copy, 2);  // one byte left
  EXPECT_EQ(copy[0], 0x01);
  EXPECT_FALSE(bytes.Ok());
  EXPECT_EQ(bytes.FailedAt(), 3u);

  ByteReader empty(nullptr, 5);
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_EQ(empty.U8(), 0u);
  EXPECT_FALSE(empty.Ok());
}

TEST(ByteWriter, FieldsZerosAndStickyFailures) {
  std::vector<uint8_t> buffer(12, 0xFF);
  ByteWriter out(buffer.data(), buffer.size());
  out.U16(0xBEEF);
  out.Text("hi", 4);
  out.Zeros(2);
  out.Bytes(kBytes.data(), 4);
  EXPECT_TRUE(out.Ok());
  EXPECT_EQ(out.Remaining(), 0u);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0xEF, 0xBE, 'h', 'i', 0, 0, 0, 0, 0x01, 0x23, 0x45, 0x67}));

  ByteReader back(buffer.data(), buffer.size());
  EXPECT_EQ(back.U16(), 0xBEEF);
  EXPECT_EQ(back.Text(4), "hi");

  std::vector<uint8_t> small(4, 0xFF);
  ByteWriter tight(small.data(), small.size());
  tight.Text("hello", 5);  // longer than the buffer
  EXPECT_FALSE(tight.Ok());
  tight.U8(1);  // fits, but the writer has failed
  EXPECT_EQ(small, std::vector<uint8_t>(4, 0xFF));
  EXPECT_EQ(tight.Position(), 0u);

  ByteWriter field(small.data(), small.size());
  field.Text("hello", 4);  // longer than its field
  EXPECT_FALSE(field.Ok());
  EXPECT_EQ(small, std::vector<uint8_t>(4, 0xFF));
}

}  // namespace
