// The MP3 fixtures every playback test compares against: made twice, they are the same bytes,
// so a test that reads a fixture another process has just made anew sees what it expects.
#include "tests/support/Mp3Fixture.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ToolRun.h"

namespace {

TEST(Mp3FixtureTest, TwoMakesOfOneFixtureGiveTheSameBytes) {
  const testsupport::ScratchDir scratch("mp3-fixture");
  const struct {
    int rate;
    int channels;
    const char* lameArgs;
  } cases[] = {{44100, 2, "--cbr -b 128"}, {22050, 1, "--cbr -b 32 -m m"}, {8000, 1, "--cbr -b 16 -m m"}};
  for (const auto& c : cases) {
    const std::string first = scratch.Path("first.mp3");
    const std::string second = scratch.Path("second.mp3");
    ASSERT_TRUE(mp3fixture::Encode(first, c.rate, c.channels, 1.0, c.lameArgs));
    ASSERT_TRUE(mp3fixture::Encode(second, c.rate, c.channels, 1.0, c.lameArgs));
    const auto bytes = mp3fixture::ReadAll(first);
    EXPECT_GT(bytes.size(), 1000U) << c.rate;
    EXPECT_EQ(bytes, mp3fixture::ReadAll(second)) << c.rate;
  }
}

}  // namespace
