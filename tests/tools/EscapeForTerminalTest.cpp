// Text made safe for a terminal: what is escaped and what passes unchanged.
#include "tools/cli/EscapeForTerminal.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrune;

namespace {

// Each escaped byte becomes \x and two lowercase hex digits, and a backslash is escaped too, so
// input that already spells an escape can't pass for one. Broken UTF-8 has each of its bytes
// escaped, C1 controls are escaped even when validly encoded, and other valid UTF-8 passes
// unchanged.
TEST(EscapeForTerminal, ControlsAndBrokenUtf8AreEscapedTheRestPasses) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "Studio A 09:00", "Studio A 09:00"},
      {"empty", "", ""},
      {"title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"clear", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"c0 and del", std::string("\0\t\n\r\x7f", 5), "\\x00\\x09\\x0a\\x0d\\x7f"},
      {"backslash", "a\\x1b", "a\\x5cx1b"},
      {"utf-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
      {"first above c1", "\xc2\xa0", "\xc2\xa0"},
      {"c1 csi", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
      {"c1 first and last", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
      {"lone byte", "\x9b" "2J", "\\x9b2J"},
      {"overlong", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"above u+10ffff", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"cut at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"bad continuation", "\xe2(\xa1", "\\xe2(\\xa1"},
  };
  for (const Case& c : cases) {
    // The case name is printed with a failure so it points at the failing row.
    EXPECT_EQ(EscapeForTerminal(c.in), c.out) << c.name;
  }
}

}  // namespace
