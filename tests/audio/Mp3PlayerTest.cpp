#include "audio/Mp3Player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/Mp3Decoder3.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/audio/AlsaCapture.h"
#include "tests/audio/DecoderTestUtil.h"

namespace {

using namespace std::chrono_literals;
using decodertest::MemoryReader;

struct Decoded {
  uint32_t format = 0;
  std::vector<int16_t> samples;
};

// Our decoder's own output for `mp3`, one entry per run of one format.
std::vector<Decoded> DecodeDirectly(const std::vector<uint8_t>& mp3) {
  MemoryReader reader(mp3);
  Mp3Decoder3 decoder;
  std::vector<Decoded> runs;
  if (!decoder.Open(&reader)) return runs;
  std::vector<uint8_t> buffer(DecodePlayThread::kPcmChunkBytes);
  for (;;) {
    uint32_t format = 0;
    const uint32_t n = decoder.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), format);
    if (n == 0) break;
    if (runs.empty() || runs.back().format != format) runs.push_back(Decoded{format, {}});
    const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
    runs.back().samples.insert(runs.back().samples.end(), s, s + n / 2);
  }
  return runs;
}

// Plays `mp3` through a whole player, written in the 1100-byte pieces of the server's audio
// messages, finishes the stream and waits until it has been heard.
bool PlayToTheEnd(IMp3Player3& player, const std::vector<uint8_t>& mp3) {
  if (!player.Start(-1)) return false;
  for (size_t at = 0; at < mp3.size(); at += 1100) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(1100, mp3.size() - at));
    if (!player.Write(mp3.data() + at, n)) return false;
  }
  player.Finish();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (player.IsPlaying()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Everything after the fade-in of the first 20 ms worth of sample values must be exact; the
// fade never makes a sample louder.
void ExpectPlayedWithFadeIn(const std::vector<int16_t>& played, const std::vector<int16_t>& ref,
                            uint32_t rate) {
  ASSERT_EQ(played.size(), ref.size());
  const size_t faded = std::min<size_t>(rate / 50, ref.size());
  for (size_t i = 0; i < faded; ++i) ASSERT_LE(std::abs(played[i]), std::abs(ref[i])) << i;
  EXPECT_TRUE(std::equal(played.begin() + static_cast<long>(faded), played.end(),
                         ref.begin() + static_cast<long>(faded)));
}

class PlayerHolder {
 public:
  PlayerHolder() : player_(CreateMp3Player()) {}
  ~PlayerHolder() {
    if (player_ != nullptr) {
      player_->StopThread();
      player_->Release();
    }
  }
  IMp3Player3& operator*() { return *player_; }
  IMp3Player3* operator->() { return player_; }

 private:
  IMp3Player3* player_;
};

struct StretchCase {
  const char* name;
  int rate;
  int channels;
  double seconds;
  const char* lameArgs;
};

class Mp3PlayerAlsaTest : public ::testing::TestWithParam<StretchCase> {
 protected:
  void SetUp() override { (void)AlsaCapture::Instance(); }
  ScopedSound sound_{"alsa:default"};
};

TEST_P(Mp3PlayerAlsaTest, AlsaReceivesTheDecodedStretchToItsLastSample) {
  const StretchCase c = GetParam();
  const std::string path = mp3fixture::Make(c.name, c.rate, c.channels, c.seconds, c.lameArgs);
  ASSERT_FALSE(path.empty());
  const auto mp3 = mp3fixture::ReadAll(path);
  const auto reference = DecodeDirectly(mp3);
  ASSERT_EQ(reference.size(), 1U);
  ASSERT_EQ(reference[0].format, static_cast<uint32_t>(c.rate) * 256 + c.channels);

  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  ASSERT_TRUE(PlayToTheEnd(*player, mp3));
  ExpectPlayedWithFadeIn(AlsaCapture::Instance().Samples(), reference[0].samples,
                         static_cast<uint32_t>(c.rate));
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, Mp3PlayerAlsaTest,
    ::testing::Values(StretchCase{"player_44k_stereo", 44100, 2, 2.0, "--cbr -b 128 -m j"},
                      StretchCase{"player_22k_mono", 22050, 1, 1.0, "--cbr -b 32 -m m"},
                      StretchCase{"player_8k_short", 8000, 1, 0.2, "--cbr -b 16 -m m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3PlayerTest, VolumeZeroMutesAndAFormatChangeReopensTheDevice) {
  (void)AlsaCapture::Instance();
  ScopedSound sound("alsa:default");
  const auto mono = mp3fixture::ReadAll(mp3fixture::Make("player_22k_mono", 22050, 1, 1.0, "--cbr -b 32 -m m"));
  const auto stereo = mp3fixture::ReadAll(mp3fixture::Make("player_44k_stereo", 44100, 2, 2.0, "--cbr -b 128 -m j"));
  auto both = mono;
  both.insert(both.end(), stereo.begin(), stereo.end());
  const auto reference = DecodeDirectly(both);
  ASSERT_EQ(reference.size(), 2U);
  ASSERT_EQ(reference[1].format, 44100U * 256 + 2);

  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  player->SetVolume(0);
  ASSERT_TRUE(PlayToTheEnd(*player, both));
  // The second format opened the device anew; all of it was heard, silent.
  const auto played = AlsaCapture::Instance().SamplesOf(44100, 2);
  EXPECT_EQ(played.size(), reference[1].samples.size());
  EXPECT_EQ(played, std::vector<int16_t>(played.size(), 0));
}

TEST(Mp3PlayerTest, AStreamStartedRightAfterAFinishLeavesTheFinishedOneWhole) {
  (void)AlsaCapture::Instance();
  ScopedSound sound("alsa:default");
  // The first is long enough to keep the pipe full while it is written.
  const auto first = mp3fixture::ReadAll(mp3fixture::Make("player_44k_stereo", 44100, 2, 2.0, "--cbr -b 128 -m j"));
  const auto second = mp3fixture::ReadAll(mp3fixture::Make("player_22k_mono", 22050, 1, 1.0, "--cbr -b 32 -m m"));
  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  ASSERT_TRUE(player->Start(-1));
  for (size_t at = 0; at < first.size(); at += 1100) {
    ASSERT_TRUE(player->Write(first.data() + at, static_cast<uint32_t>(std::min<size_t>(1100, first.size() - at))));
  }
  player->Finish();
  // The next stretch of a list follows at once, while the first is still being played out.
  ASSERT_TRUE(PlayToTheEnd(*player, second));
  ExpectPlayedWithFadeIn(AlsaCapture::Instance().SamplesOf(44100, 2), DecodeDirectly(first)[0].samples, 44100);
  ExpectPlayedWithFadeIn(AlsaCapture::Instance().SamplesOf(22050, 1), DecodeDirectly(second)[0].samples, 22050);
}

TEST(Mp3PlayerTest, StopEndsAPlayOutAtOnceAndTheNextStreamPlays) {
  ScopedSound sound("null");
  const auto mp3 = mp3fixture::ReadAll(mp3fixture::Make("player_22k_mono", 22050, 1, 1.0, "--cbr -b 32 -m m"));
  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  ASSERT_TRUE(player->Start(-1));
  EXPECT_FALSE(player->Start(-1));  // one stream at a time
  std::thread producer([&] {
    for (size_t at = 0; at < mp3.size(); at += 1100) {
      if (!player->Write(mp3.data() + at, static_cast<uint32_t>(std::min<size_t>(1100, mp3.size() - at)))) return;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (player->GetPlayedTime() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_GT(player->GetPlayedTime(), 0U);
  EXPECT_EQ(player->GetBufferMs(), 100U);
  player->Finish();
  player->Stop();
  producer.join();
  while (player->IsPlaying() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_FALSE(player->IsPlaying());
  uint16_t left = 1, right = 1;
  std::this_thread::sleep_for(250ms);  // the loop stores its status at least every 100 ms
  EXPECT_TRUE(player->GetLevels(left, right));
  EXPECT_EQ(left, 0);
  EXPECT_EQ(player->GetBufferMs(), 0U);
  ASSERT_TRUE(PlayToTheEnd(*player, mp3));
}

}  // namespace
