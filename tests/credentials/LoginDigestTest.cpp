#include "credentials/LoginDigest.h"

#include <gtest/gtest.h>

#include <string>

#include "credentials/Ripemd160.h"

namespace {

// Goldens from an independent computation (Python's hashlib RIPEMD-160 over the fixed word and
// the lower-cased texts, the digest read as one little-endian 160-bit number, six bits per
// character, the last from the top four bits of h4 and the two low bits of h2).
TEST(LoginDigestTest, KnownValues) {
  EXPECT_EQ(MakeLoginDigest("Admin", "Secret"), "zUu8jnfyd_bVlMsxfE14BT6KgCl");
  EXPECT_EQ(MakeLoginDigest("operator", "Tape-Deck 7"), "JYfvcrxe1vr1bmKME8_ieDnOJRm");
}

TEST(LoginDigestTest, IsTwentySevenCharactersOfTheTable) {
  const std::string pairs[][2] = {{"", ""}, {"a", ""}, {"", "b"}, {"user", "pw"},
                                  {std::string(31, 'x'), std::string(31, 'y')},
                                  {"J\xC3\xBCrgen", "p\xC3\xA4ss"}};
  for (const auto& [user, password] : pairs) {
    const std::string digest = MakeLoginDigest(user, password);
    ASSERT_EQ(digest.size(), kLoginDigestLength);
    EXPECT_EQ(digest.find_first_not_of(LoginDigestTable()), std::string::npos) << digest;
  }
}

TEST(LoginDigestTest, DependsOnlyOnAsciiLowerCase) {
  EXPECT_EQ(MakeLoginDigest("ADMIN", "SeCrEt"), MakeLoginDigest("admin", "secret"));
  EXPECT_EQ(MakeLoginDigest("Admin", "x"), MakeLoginDigest("aDMIN", "X"));
  // Only ASCII letters fold: an upper-case umlaut is a different byte sequence.
  EXPECT_NE(MakeLoginDigest("\xC3\x9C", "x"), MakeLoginDigest("\xC3\xBC", "x"));
  EXPECT_NE(MakeLoginDigest("admin", "secret"), MakeLoginDigest("admin", "secret2"));
}

TEST(LoginDigestTest, OnlyTheFirstThirtyOneCharactersCount) {
  const std::string user31(31, 'u');
  const std::string password31 = "0123456789012345678901234567890";
  EXPECT_EQ(MakeLoginDigest(user31 + "extra", password31 + "MORE"),
            MakeLoginDigest(user31, password31));
  EXPECT_EQ(MakeLoginDigest(user31 + "X", "p"), MakeLoginDigest(user31, "p"));
  // The 31st character itself still counts.
  EXPECT_NE(MakeLoginDigest(std::string(30, 'u') + "v", "p"), MakeLoginDigest(user31, "p"));
}

// No separator: the user/password split is not part of the digest.
TEST(LoginDigestTest, ConcatenatesWithoutSeparator) {
  EXPECT_EQ(MakeLoginDigest("ab", "cd"), MakeLoginDigest("abc", "d"));
}

TEST(LoginDigestTest, LastCharacterTakesTopOfH4AndLowBitsOfH2) {
  // User names already in lower case, so the message below is what the digest hashes.
  for (const char* user : {"admin", "operator", "x", ""}) {
    const Ripemd160::Words h = Ripemd160::HashWords(std::string("qU1nt4rL") + user + "pw");
    const std::string digest = MakeLoginDigest(user, "pw");
    EXPECT_EQ(digest[26], LoginDigestTable()[(h[4] >> 28) + 16 * (h[2] & 3)]) << user;
    // Character 25 holds bits 150..155: bits 22..27 of h4.
    EXPECT_EQ(digest[25], LoginDigestTable()[(h[4] >> 22) & 63]) << user;
  }
}

}  // namespace
