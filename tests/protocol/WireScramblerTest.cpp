/*
 * Checks the scrambler's generator against fixed keystream words, that Seed returns the state it
 * replaces, and how Apply draws words from the generator. Apply combines each byte with a
 * keystream byte: zero input yields the keystream itself, and a second Apply from an equally
 * seeded scrambler restores the data.
 */
#include "protocol/WireScrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace kestrune;

namespace {

// Reference words from an independent implementation of the generator; servers built
// elsewhere must produce the same stream.
TEST(WireScramblerTest, KnownKeystream) {
  // A default-constructed scrambler already has a fixed starting state, so any change to that
  // default shows up in these three words.
  WireScrambler constructed;
  EXPECT_EQ(constructed.Next(), 0x4c500e4au);
  EXPECT_EQ(constructed.Next(), 0xcf63a760u);
  EXPECT_EQ(constructed.Next(), 0xd6b2d604u);

  // The seed is taken modulo 0x7FFFFFFF: all bits set starts where 1 starts.
  for (uint32_t seed : {1u, 0xFFFFFFFFu}) {
    // Both seeds must give identical words, so the reduction has to happen in Seed itself.
    WireScrambler s;
    s.Seed(seed);
    EXPECT_EQ(s.Next(), 0x99527424u) << seed;
    EXPECT_EQ(s.Next(), 0xa24838e1u) << seed;
    EXPECT_EQ(s.Next(), 0xce1b2bb8u) << seed;
  }
}

// State() right after Seed(77) is exactly what the next Seed call must hand back.
TEST(WireScramblerTest, SeedReturnsPreviousState) {
  WireScrambler s;
  s.Seed(77);
  const uint32_t afterSeed = s.State();
  EXPECT_EQ(s.Seed(99), afterSeed);
}

struct ApplyCase {
  size_t n;
  int words;
};

// Apply takes n / 4 + 1 words; the bytes of each word are used lowest first.
TEST(WireScramblerTest, ApplyUsesWholeWordsPlusOne) {
  // Worked case: n = 4 needs one word for its four bytes plus one more that is drawn but never
  // written, so two words; even n = 0 draws one.
  const ApplyCase cases[] = {{0, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 3}, {11, 3}};
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.n);
    WireScrambler applied;
    WireScrambler twin;
    applied.Seed(4242);
    twin.Seed(4242);
    std::vector<uint8_t> zeros(c.n, 0);
    // Prefilled with 0xEE so that any byte Apply fails to write shows up as a mismatch.
    std::vector<uint8_t> out(c.n, 0xEE);
    applied.Apply(out.data(), zeros.data(), c.n);
    std::vector<uint8_t> expected;
    for (int w = 0; w < c.words; ++w) {
      const uint32_t word = twin.Next();
      // Shifting by 8 * k takes byte k of the word, lowest byte first.
      for (int k = 0; k < 4; ++k) expected.push_back(static_cast<uint8_t>(word >> (8 * k)));
    }
    // Trims away the bytes of the extra word, which Apply draws but does not output.
    expected.resize(c.n);
    EXPECT_EQ(out, expected);
    // Checks how many words Apply drew, not only which bytes it wrote.
    EXPECT_EQ(applied.Next(), twin.Next()) << "generators out of step after Apply";
  }
}

TEST(WireScramblerTest, ApplyTwiceRestoresInPlace) {
  std::mt19937 random(7);
  for (size_t n : {0u, 1u, 4u, 5u, 31u, 256u, 1100u}) {
    std::vector<uint8_t> original(n);
    for (uint8_t& b : original) b = static_cast<uint8_t>(random());
    WireScrambler sender;
    WireScrambler receiver;
    sender.Seed(0xABCDEF);
    receiver.Seed(0xABCDEF);
    std::vector<uint8_t> wire(n);
    sender.Apply(wire.data(), original.data(), n);
    // Shorter buffers are not checked for change, because a few zero keystream bytes could leave
    // them as they were.
    if (n >= 4) {
      EXPECT_NE(wire, original);
    }
    // Source and destination alias here, so Apply must work in place.
    receiver.Apply(wire.data(), wire.data(), n);
    EXPECT_EQ(wire, original) << n;
  }
}

}  // namespace
