/*
 * Tests the RIPEMD-160 class in four ways: against the published vectors, piecewise Update against
 * the one-shot Hash, Final starting a new message, and the word form of the digest. Hash gives
 * Bytes, HashWords gives Words, ToBytes turns words back into bytes and ToHex prints bytes in the
 * lower-case hex the vectors use. A Ripemd160 object collects data through Update until Final
 * returns the digest.
 */
#include "credentials/Ripemd160.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrune;

namespace {

// The message is a std::string, so the generated and million-byte vectors can be built in place.
struct Vector {
  std::string message;
  const char* hex;
};

// The test vectors published with the algorithm.
const Vector kVectors[] = {
    {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {[] {
       // Eight copies of "1234567890" make 80 bytes, more than one 64-byte block.
       std::string s;
       for (int i = 0; i < 8; ++i) s += "1234567890";
       return s;
     }(),
     "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
};

TEST(Ripemd160Test, PublishedVectors) {
  for (const Vector& v : kVectors) {
    // Only the first 20 bytes go into the failure text, so the million-byte vector does not flood
    // the log.
    EXPECT_EQ(Ripemd160::ToHex(Ripemd160::Hash(v.message)), v.hex)
        << "message of " << v.message.size() << " bytes: " << v.message.substr(0, 20);
  }
}

// Pieces that straddle block and padding boundaries in every way must not change the result.
TEST(Ripemd160Test, PiecewiseUpdateMatchesOneShot) {
  std::string message;
  // Gives a 1000-byte message with a 53-character cycle; for example i = 8 gives 56 % 53 = 3,
  // which is 'D'.
  for (int i = 0; i < 1000; ++i) message += char('A' + i * 7 % 53);
  const std::size_t pieceSizes[] = {1, 3, 55, 56, 63, 64, 65, 127, 200};
  // Lengths chosen around padding: 55 bytes plus the 0x80 byte and the 8-byte length fill exactly
  // 64, while 56 needs a second block; 119 and 120 are the same edge one block later, and 63 and
  // 64 sit on the block edge itself.
  for (std::size_t length : {55u, 56u, 63u, 64u, 119u, 120u, 1000u}) {
    const std::string part = message.substr(0, length);
    const Ripemd160::Bytes expected = Ripemd160::Hash(part);
    for (std::size_t piece : pieceSizes) {
      Ripemd160 hash;
      for (std::size_t at = 0; at < part.size(); at += piece) {
        // The last piece is cut to what is left; for example length 55 with pieces of 56 gives a
        // single Update of 55 bytes.
        hash.Update(part.data() + at, std::min(piece, part.size() - at));
      }
      EXPECT_EQ(hash.Final(), expected) << "length " << length << ", pieces of " << piece;
    }
  }
}

TEST(Ripemd160Test, FinalStartsANewMessage) {
  Ripemd160 hash;
  hash.Update("some earlier message");
  (void)hash.Final();
  hash.Update("abc");
  // Equals the published "abc" vector, so nothing of the earlier message survives Final.
  EXPECT_EQ(Ripemd160::ToHex(hash.Final()), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
}

TEST(Ripemd160Test, WordsAreTheLittleEndianDigestBytes) {
  const Ripemd160::Words h = Ripemd160::HashWords("abc");
  // The first word is digest bytes 8e b2 08 f7 read little-endian; the fifth word is the last four
  // bytes f1 5a 0b fc read the same way.
  EXPECT_EQ(h[0], 0xf708b28eu);
  EXPECT_EQ(h[4], 0xfc0b5af1u);
  EXPECT_EQ(Ripemd160::ToBytes(h), Ripemd160::Hash("abc"));
}

}  // namespace
