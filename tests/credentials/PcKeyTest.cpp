/*
 * Checks that the PC key text is a signed 32-bit decimal number worked out from a machine id, read
 * from a file or given directly. Only the trimmed first line of the file counts. A missing, empty,
 * blank or unreadable id gives the fallback text from the key settings. Fixture tests write their
 * inputs into their own scratch directory. The last test runs against the real machine and accepts
 * either a number or the fallback.
 */
#include "credentials/PcKey.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "credentials/KeySettings.h"
#include "tests/support/ToolRun.h"

using namespace kestrune;

namespace {

// Thirty-two hex characters used as the id throughout; the test at 172 checks that its leading
// "0123" never shows up in the key text.
constexpr const char* kId = "0123456789abcdef0123456789abcdef";

class PcKeyTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    return scratch_.Write(name, content);
  }

  // Every file a test writes goes under this directory; Write returns the full path that the key
  // functions read.
  testsupport::ScratchDir scratch_{"pckey"};
};

// Accepts only the exact decimal spelling of a 32-bit int. For example "577171465" passes, while
// "+5", "05" and " 5" fail the round trip through to_string, and "4294967296" fails the INT_MAX
// bound.
bool IsSigned32(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  // errno is cleared beforehand so an out-of-range value (ERANGE) is not hidden by an older error;
  // end is left after the last digit parsed.
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && !text.empty() && value >= INT_MIN && value <= INT_MAX &&
         std::to_string(value) == text;
}

// The value must never change: connection-state files written earlier are keyed with it.
// Golden from Python (RIPEMD-160 of the hash key and the id, first word as signed 32 bits).
TEST_F(PcKeyTest, IsAStableSignedNumberThatHidesTheId) {
  const std::string text = PcKeyTextFromFile(Write("machine-id", std::string(kId) + "\n"));
  EXPECT_EQ(text, "577171465");
  EXPECT_TRUE(IsSigned32(text));
  EXPECT_EQ(text.find("0123"), std::string::npos);
  EXPECT_EQ(PcKeyTextFromId("fedcba9876543210fedcba9876543210"), "2114264616");
}

TEST_F(PcKeyTest, SurroundingWhitespaceAndLaterLinesDoNotCount) {
  // The key computed straight from the id is the reference, so each file variant must come out
  // identical to it, including a CRLF ending and text on a later line.
  const std::string expected = PcKeyTextFromId(kId);
  EXPECT_EQ(PcKeyTextFromFile(Write("bare", kId)), expected);
  EXPECT_EQ(PcKeyTextFromFile(Write("spaced", std::string("  ") + kId + " \r\n")), expected);
  EXPECT_EQ(PcKeyTextFromFile(Write("lines", std::string(kId) + "\nsecond line\n")), expected);
}

TEST_F(PcKeyTest, UnreadableIdGivesTheFallbackText) {
  const std::string fallback = KeyText(KeyTextId::PcKeyFallback);
  EXPECT_EQ(PcKeyTextFromFile(scratch_.Path("missing")), fallback);
  EXPECT_EQ(PcKeyTextFromFile(Write("empty", "")), fallback);
  EXPECT_EQ(PcKeyTextFromFile(Write("blank", " \n")), fallback);
  EXPECT_EQ(PcKeyTextFromFile(scratch_.Path("")), fallback);  // a directory reads with an error
  EXPECT_EQ(PcKeyTextFromId(""), fallback);
}

// A plain test without the fixture: it reads this machine's real id, so either result is valid.
TEST(PcKeyMachineTest, ThisMachinesKeyIsANumberOrTheFallback) {
  const std::string text = PcKeyText();
  EXPECT_TRUE(IsSigned32(text) || text == KeyText(KeyTextId::PcKeyFallback)) << "not a PC key";
}

}  // namespace
