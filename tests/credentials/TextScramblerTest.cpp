#include "credentials/TextScrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "credentials/KeySettings.h"
#include "credentials/PcKey.h"

using namespace kestrune;

namespace {

TextScrambler WithKey(const std::string& keyText) {
  TextScrambler s;
  s.SetKeyText(keyText);
  return s;
}

TEST(TextScramblerTest, FiveCharactersGiveTenFromTheTableAndComeBack) {
  const TextScrambler s = WithKey(KeyText(KeyTextId::UserNameKey));
  char scrambled[2 * 5 + 1];
  ASSERT_TRUE(s.Scramble("Admin", scrambled));
  ASSERT_EQ(std::strlen(scrambled), 10u);
  EXPECT_EQ(std::string(scrambled).find_first_not_of(TextScrambler::Table()), std::string::npos);

  char plain[10 / 2 + 1];
  ASSERT_TRUE(s.Unscramble(scrambled, plain));
  EXPECT_STREQ(plain, "Admin");
}

// Goldens from an independent computation (Python: RIPEMD-160 of the key text, XOR, low half
// first); they pin the stored format shared with other installations.
TEST(TextScramblerTest, KnownValues) {
  EXPECT_EQ(WithKey(KeyText(KeyTextId::UserNameKey)).Scramble("Admin"), "T7PXM628T5");
  EXPECT_EQ(WithKey("admin").Scramble("Secret"), "XKM8WMRM66XR");
}

TEST(TextScramblerTest, RoundTripsAcrossTheKeyLength) {
  const TextScrambler s = WithKey("someone");
  const std::string plains[] = {"", "x", std::string(20, 'k'), "0123456789012345678901234567890",
                                "J\xC3\xBCrgen \xE2\x82\xAC"};
  for (const std::string& plain : plains) {
    const std::string scrambled = s.Scramble(plain);
    EXPECT_EQ(scrambled.size(), 2 * plain.size());
    std::string back = "junk";
    ASSERT_TRUE(s.Unscramble(scrambled, back)) << plain;
    EXPECT_EQ(back, plain);
  }
  // Position matters: the same byte scrambles differently at different positions.
  const std::string repeated = s.Scramble("aaaa");
  EXPECT_NE(repeated.substr(0, 2), repeated.substr(2, 2));
}

TEST(TextScramblerTest, BadTextsFailWithEmptyOutput) {
  const TextScrambler s = WithKey("k");
  const std::string good = s.Scramble("abcde");
  const std::string bad[] = {
      good.substr(0, 9),           // odd length: the last pair lacks its second character
      "A",                         // a lone character
      good.substr(0, 4) + "Z" + good.substr(5),  // letter outside the table
      good.substr(0, 4) + "a" + good.substr(5),  // lower-case form of a table letter
      good.substr(0, 8) + "A ",    // blank
  };
  for (const std::string& text : bad) {
    std::string out = "previous";
    EXPECT_FALSE(s.Unscramble(text, out)) << text;
    EXPECT_EQ(out, "") << text;

    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(s.Unscramble(text.c_str(), buffer)) << text;
    EXPECT_STREQ(buffer, "") << text;
  }
}

TEST(TextScramblerTest, EmptyAndMissingTexts) {
  const TextScrambler s = WithKey("k");
  char out[4] = "xyz";
  EXPECT_TRUE(s.Scramble("", out));
  EXPECT_STREQ(out, "");
  std::strcpy(out, "xyz");
  EXPECT_TRUE(s.Unscramble("", out));
  EXPECT_STREQ(out, "");
  std::strcpy(out, "xyz");
  EXPECT_TRUE(s.Unscramble(nullptr, out));
  EXPECT_STREQ(out, "");

  // A missing key text counts as empty, as does a new scrambler's key.
  TextScrambler missing;
  missing.SetKeyText(nullptr);
  EXPECT_EQ(missing.Scramble("abc"), WithKey("").Scramble("abc"));
  EXPECT_EQ(TextScrambler().Scramble("abc"), WithKey("").Scramble("abc"));
}

TEST(TextScramblerTest, BufferMustHoldTheTextAndItsZero) {
  const TextScrambler s = WithKey("k");
  char exact[2 * 3 + 1];
  EXPECT_TRUE(s.Scramble("abc", exact));
  char small[2 * 3];
  std::memset(small, 'x', sizeof small);
  EXPECT_FALSE(s.Scramble("abc", small));
  EXPECT_STREQ(small, "");

  char plainExact[3 + 1];
  EXPECT_TRUE(s.Unscramble(exact, plainExact));
  EXPECT_STREQ(plainExact, "abc");
  char plainSmall[3];
  EXPECT_FALSE(s.Unscramble(exact, plainSmall));
  EXPECT_STREQ(plainSmall, "");

  EXPECT_FALSE(s.Scramble("abc", nullptr, 0));
  EXPECT_FALSE(s.Unscramble(exact, nullptr, 0));
}

// A remembered password is keyed by its user name: read back with another name it comes out
// different, and bytes that land on control characters show as "?".
TEST(TextScramblerTest, WrongKeyDoesNotGiveTheTextBack) {
  const std::string password = "Secret-Pass_42";
  const std::string stored = WithKey("alice").Scramble(password);
  std::string read;
  ASSERT_TRUE(WithKey("bob").Unscramble(stored, read));
  EXPECT_EQ(read.size(), password.size());
  EXPECT_NE(read, password);
  for (char c : read) EXPECT_FALSE(std::uint8_t(c) < 0x20 || c == 0x7F) << int(c);
}

TEST(TextScramblerTest, ControlCharactersComeBackAsQuestionMarks) {
  const TextScrambler s = WithKey("k");
  std::string back;
  ASSERT_TRUE(s.Unscramble(s.Scramble(std::string("a\x01\tb\x7F", 5)), back));
  EXPECT_EQ(back, "a??b?");
}

TEST(TextScramblerTest, PcKeyIsTheKeyOfThePcKeyText) {
  TextScrambler pc;
  pc.SetPcKey();
  EXPECT_EQ(pc.Scramble("digest"), WithKey(PcKeyText()).Scramble("digest"));
}

}  // namespace
