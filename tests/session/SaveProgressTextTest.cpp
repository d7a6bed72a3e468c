/*
 * Checks SaveProgressText against a table of entries, counts and byte totals, comparing each
 * returned status line with its exact text.
 */
#include "session/SaveProgressText.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

TEST(SaveProgressTextTest, EntryAndSizeTexts) {
  struct Case {
    size_t entry;
    size_t count;
    uint64_t bytes;
    const char* text;
  };
  constexpr uint64_t kMb = 1024 * 1024;
  // Below one MiB the size shows in whole KB, floored (kMb - 1 = 1048575 bytes gives 1023 KB);
  // from one MiB on it shows MB to one decimal. An entry of 0 leaves out the "Entry K of N" part.
  const Case cases[] = {
      {1, 5, 0, "Entry 1 of 5, 0 KB written"},
      {2, 5, 1023, "Entry 2 of 5, 0 KB written"},
      {2, 5, 1024, "Entry 2 of 5, 1 KB written"},
      {5, 5, kMb - 1, "Entry 5 of 5, 1023 KB written"},
      {1, 1, kMb, "Entry 1 of 1, 1.0 MB written"},
      // Rounded down: 1.49 MB is not yet 1.5.
      {3, 12, kMb + kMb * 49 / 100, "Entry 3 of 12, 1.4 MB written"},
      {3, 12, 2047 * kMb + kMb - 1, "Entry 3 of 12, 2047.9 MB written"},
      {0, 4, 5 * 1024, "5 KB written"},
      {1, 1, UINT64_MAX, "Entry 1 of 1, 17592186044415.9 MB written"},
  };
  for (const Case& c : cases) {
    // The byte count in the failure message tells which case failed.
    EXPECT_EQ(SaveProgressText(c.entry, c.count, c.bytes), c.text) << c.bytes;
  }
}

}  // namespace
