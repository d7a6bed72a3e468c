/*
 * Drives AudioPlayer3 through ALSA's default device, which AlsaCapture redirects into one raw file
 * per rate and channel count, and through the null device. The tests check that Finish delivers
 * every written sample with only the first 20 ms faded, that Close drops what is held, and how
 * levels, buffer length and Abort behave. Each test opens the player, calls RestartHold, writes
 * interleaved 16-bit tones, and then finishes, closes or aborts.
 */
#include "audio/AudioPlayer3.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <numbers>
#include <thread>
#include <vector>

#include "tests/audio/AlsaCapture.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace audiotest;

namespace {

using namespace std::chrono_literals;

std::vector<int16_t> Tone(double dbfs, uint32_t frames, unsigned channels, unsigned rate) {
  // dBFS to linear: -3 dB gives about 23197 and 0 dB gives 32767.
  const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      // A different frequency per channel shows swapped or torn frames.
      const double f = c == 0 ? 440.0 : 997.0;
      // The samples are interleaved, so channel c of frame i sits at i * channels + c.
      s[i * channels + c] =
          static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * f * i / rate)));
    }
  }
  return s;
}

// Write takes a byte count, which is two per 16-bit sample.
uint32_t Bytes(const std::vector<int16_t>& s) { return static_cast<uint32_t>(s.size() * 2); }

struct StreamCase {
  unsigned rate;
  unsigned channels;
  uint32_t frames;  // less than, around and beyond the 300 ms cushion, and no whole buffer
};

class AudioPlayer3FinishTest : public ::testing::TestWithParam<StreamCase> {
 protected:
  // The capture must exist before the player's first ALSA open.
  void SetUp() override { (void)AlsaCapture::Instance(); }
  ScopedSound sound_{"alsa:default"};
};

TEST_P(AudioPlayer3FinishTest, FinishPlaysEverySampleIncludingHeldAndPartialBuffers) {
  const StreamCase c = GetParam();
  const auto input = Tone(-3.0, c.frames, c.channels, c.rate);
  AudioPlayer3 player(3, 2);
  ASSERT_TRUE(player.Open(-1, c.rate, c.channels, 100));
  player.RestartHold();
  // Written in odd-sized pieces, as the decoder delivers them.
  for (size_t at = 0; at < input.size();) {
    // Pieces of 1151 frames never line up with the player's buffers, and the last piece is
    // whatever remains.
    const size_t n = std::min<size_t>(1151 * c.channels, input.size() - at);
    ASSERT_EQ(player.Write(input.data() + at, static_cast<uint32_t>(n * 2)), n * 2);
    at += n;
  }
  ASSERT_TRUE(player.Finish());
  EXPECT_FALSE(player.IsOpen());

  const auto played = AlsaCapture::Instance().SamplesOf(c.rate, c.channels);
  ASSERT_EQ(played.size(), input.size());
  // The fade-in covers the first 20 ms worth of sample values; everything after is exact.
  const size_t faded = std::min<size_t>(c.rate / 50, c.frames);
  for (size_t i = 0; i < faded; ++i) {
    ASSERT_LE(std::abs(played[i]), std::abs(input[i])) << "sample " << i;
  }
  // The fade starts from silence, so the first sample is at most 1 in size.
  EXPECT_LE(std::abs(played[0]), 1);
  EXPECT_TRUE(std::equal(played.begin() + static_cast<long>(faded), played.end(),
                         input.begin() + static_cast<long>(faded)));
}

INSTANTIATE_TEST_SUITE_P(Streams, AudioPlayer3FinishTest,
                         ::testing::Values(StreamCase{44100, 2, 44100 + 123},  // beyond the cushion
                                           StreamCase{22050, 1, 2205 * 3},     // exactly the cushion
                                           StreamCase{8000, 1, 1200},          // 150 ms clip
                                           StreamCase{48000, 2, 300}));        // under one buffer

TEST(AudioPlayer3Test, CloseDiscardsHeldAndPartialBuffers) {
  (void)AlsaCapture::Instance();
  ScopedSound sound("alsa:default");
  AudioPlayer3 player(3, 2);
  ASSERT_TRUE(player.Open(-1, 8000, 1, 100));
  player.RestartHold();
  // A 100 ms buffer at 8000 Hz holds 800 frames, so 2000 frames are two full buffers plus 400.
  const auto input = Tone(0.0, 2000, 1, 8000);  // two full buffers held and a partial one
  ASSERT_EQ(player.Write(input.data(), Bytes(input)), Bytes(input));
  EXPECT_EQ(player.GetPositionMs(), 0U);
  player.Close();
  EXPECT_TRUE(AlsaCapture::Instance().SamplesOf(8000, 1).empty());
  // Once closed, Write accepts nothing and Finish fails.
  EXPECT_EQ(player.Write(input.data(), Bytes(input)), 0U);
  EXPECT_FALSE(player.Finish());
}

class AudioPlayer3NullTest : public ::testing::Test {
 protected:
  ScopedSound sound_{"null"};
  AudioPlayer3 player_{3, 2};
};

TEST_F(AudioPlayer3NullTest, ReportsTheLevelOfWhatIsHeard) {
  ASSERT_TRUE(player_.Open(-1, 8000, 2, 100));
  player_.RestartHold();
  EXPECT_EQ(player_.GetBufferMs(), 100U);
  uint16_t left = 1;
  uint16_t right = 1;
  EXPECT_FALSE(player_.GetLevels(left, right));  // nothing heard yet
  int16_t low = -1;
  int16_t high = -1;
  AudioPlayer3::GetMeterRange(low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 32767);

  // 4000 frames are 500 ms, far more than the 100 ms buffer, so Write returns only after the
  // device has taken some, which makes the position and levels non-zero.
  const auto loud = Tone(0.0, 4000, 2, 8000);  // 500 ms: the writes wait for the device
  ASSERT_EQ(player_.Write(loud.data(), Bytes(loud)), Bytes(loud));
  ASSERT_GT(player_.GetPositionMs(), 0U);
  ASSERT_TRUE(player_.GetLevels(left, right));
  EXPECT_EQ(left, 32767);
  EXPECT_EQ(right, 32767);
}

TEST_F(AudioPlayer3NullTest, AbortCutsAFinishShort) {
  ASSERT_TRUE(player_.Open(-1, 8000, 1, 1000));
  player_.RestartHold();
  // 20000 frames are 2.5 s at 8000 Hz against 1000 ms buffers.
  const auto input = Tone(-6.0, 8000 * 5 / 2, 1, 8000);  // held, nothing playing yet
  ASSERT_EQ(player_.Write(input.data(), Bytes(input)), Bytes(input));
  // Finish blocks until the device has played everything, so it runs on another thread while this
  // thread aborts.
  auto finished = std::async(std::launch::async, [&] { return player_.Finish(); });
  // Playing means Finish has sent the held buffers and waits for the device to play them.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return player_.GetPositionMs() > 0; }));
  player_.Abort();
  ASSERT_EQ(finished.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(finished.get());
  EXPECT_FALSE(player_.IsOpen());
}

TEST_F(AudioPlayer3NullTest, ZeroBufferLengthMeans250Ms) {
  ASSERT_TRUE(player_.Open(-1, 8000, 1, 0));
  // A length of 0 asks for the 250 ms default, and after Close the length reads 0.
  EXPECT_EQ(player_.GetBufferMs(), 250U);
  player_.Close();
  EXPECT_EQ(player_.GetBufferMs(), 0U);
}

}  // namespace
