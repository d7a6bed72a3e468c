#include "credentials/LoginDigest.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrune;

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

// The last character joins the top four bits of h4 with the two low bits of h2: goldens from
// the same independent computation as above, one for each value of those two bits (0 for
// "studio", 1 for "operator", 2 for "admin", 3 for "x" and the empty name).
TEST(LoginDigestTest, LastCharacterTakesTopOfH4AndLowBitsOfH2) {
  const char* const goldens[][2] = {{"studio", "zZMIMDJgGFBOtFX1mShd0U9w6N7"},
                                    {"operator", "P6gqI1n3JhUwHMdSvB8Gw9i5_1H"},
                                    {"admin", "w2whycJ_fgi1gIE0GwpgQrARq7j"},
                                    {"x", "paThXVFleumK5rFQsq1_cgbwDBt"},
                                    {"", "JW3YE13kNgpitQ23RKWlkwQzmgq"}};
  for (const auto& [user, digest] : goldens) EXPECT_EQ(MakeLoginDigest(user, "pw"), digest) << user;
}

}  // namespace
