#include "audio/Mp3Player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "audio/Mp3Decoder3.h"
#include "tests/audio/AlsaCapture.h"
#include "tests/audio/DecoderTestUtil.h"
#include "tests/audio/RecordingPcmOutput.h"
#include "tests/audio/ToneFrequency.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace audiotest;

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

// Writes `mp3` into the player in the 1100-byte pieces of the server's audio messages.
bool WriteAll(IMp3Player3& player, const std::vector<uint8_t>& mp3, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, mp3.size());
  for (size_t at = from; at < to; at += 1100) {
    if (!player.Write(mp3.data() + at, static_cast<uint32_t>(std::min<size_t>(1100, to - at)))) return false;
  }
  return true;
}

// Plays `mp3` through a whole player, finishes the stream and waits until it has been heard.
bool PlayToTheEnd(IMp3Player3& player, const std::vector<uint8_t>& mp3) {
  if (!player.Start(-1) || !WriteAll(player, mp3)) return false;
  player.Finish();
  return testsupport::WaitUntil([&] { return !player.IsPlaying(); });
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
  EXPECT_TRUE(HeardAsDecoded(AlsaCapture::Instance().SamplesOf(unsigned(c.rate), unsigned(c.channels)),
                             reference[0].samples, static_cast<uint32_t>(c.rate)));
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
  ASSERT_TRUE(WriteAll(*player, first));
  player->Finish();
  // The next stretch of a list follows at once, while the first is still being played out.
  ASSERT_TRUE(PlayToTheEnd(*player, second));
  EXPECT_TRUE(HeardAsDecoded(AlsaCapture::Instance().SamplesOf(44100, 2), DecodeDirectly(first)[0].samples, 44100));
  EXPECT_TRUE(HeardAsDecoded(AlsaCapture::Instance().SamplesOf(22050, 1), DecodeDirectly(second)[0].samples, 22050));
}

TEST(Mp3PlayerTest, StopEndsAPlayOutAtOnceAndTheNextStreamPlays) {
  ScopedSound sound("null");
  const auto mp3 = mp3fixture::ReadAll(mp3fixture::Make("player_22k_mono", 22050, 1, 1.0, "--cbr -b 32 -m m"));
  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  ASSERT_TRUE(player->Start(-1));
  EXPECT_FALSE(player->Start(-1));  // one stream at a time
  std::thread producer([&] { (void)WriteAll(*player, mp3); });
  EXPECT_TRUE(testsupport::WaitUntil([&] { return player->GetPlayedTime() > 0; }));
  EXPECT_EQ(player->GetBufferMs(), 100U);
  player->Finish();
  player->Stop();
  producer.join();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !player->IsPlaying(); }));
  // Once it has ended, level and buffer length are those of the closed device.
  uint16_t left = 1, right = 1;
  EXPECT_TRUE(player->GetLevels(left, right));
  EXPECT_EQ(left, 0);
  EXPECT_EQ(player->GetBufferMs(), 0U);
  ASSERT_TRUE(PlayToTheEnd(*player, mp3));
}

TEST(Mp3PlayerTest, StartRightAfterFinishReturnsWhileTheFinishingStreamIsStillPlayed) {
  // At 8 kHz and 16 kbit/s the pipe's 8 KB are four seconds of sound: the window thread must
  // not wait for them. The device is held, so the finishing stream cannot be read to its end
  // until the test lets it play.
  PcmRecording device(false);
  device.Hold(true);
  const auto first = mp3fixture::ReadAll(mp3fixture::Make("player_8k_16", 8000, 1, 1.5, "--cbr -b 16 -m m"));
  const auto second = mp3fixture::ReadAll(mp3fixture::Make("player_8k_16_second", 8000, 1, 0.8, "--cbr -b 16 -m m"));
  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  ASSERT_TRUE(player->Start(-1));
  ASSERT_TRUE(WriteAll(*player, first));  // all of it fits into the pipe
  player->Finish();
  auto started = std::async(std::launch::async, [&] { return player->Start(-1); });
  const bool returned = started.wait_for(20s) == std::future_status::ready;
  // Nothing of the first stream has been heard yet.
  const auto heardBeforeStart = device.Opens();
  device.Hold(false);
  ASSERT_TRUE(returned) << "Start waited for the finishing stream";
  ASSERT_TRUE(started.get());
  for (const auto& open : heardBeforeStart) EXPECT_TRUE(open.empty());

  EXPECT_FALSE(player->Start(-1));         // the new stream counts as open
  ASSERT_TRUE(WriteAll(*player, second));  // waits until the first has been read
  player->Finish();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !player->IsPlaying(); }));
  const auto opens = device.Opens();
  ASSERT_EQ(opens.size(), 2U);
  EXPECT_TRUE(HeardAsDecoded(opens[0], DecodeDirectly(first)[0].samples, 8000));
  EXPECT_TRUE(HeardAsDecoded(opens[1], DecodeDirectly(second)[0].samples, 8000));
}

TEST(Mp3PlayerTest, AStarvedPlayerPlaysOnExactly) {
  // Half a stretch, then nothing until the device has played everything it had (well past
  // the 300 ms cushion), then the rest: the device runs dry in the middle, and still every
  // sample after the first fade-in is as decoded. Only the first buffer after an open is
  // faded in, and a starved player is not reopened.
  PcmRecording device(true);
  const auto mp3 = mp3fixture::ReadAll(mp3fixture::Make("player_44k_stereo", 44100, 2, 2.0, "--cbr -b 128 -m j"));
  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  ASSERT_TRUE(player->Start(-1));
  const size_t half = mp3.size() / 2;
  ASSERT_TRUE(WriteAll(*player, mp3, 0, half));
  // All but the last partly filled 100 ms buffer (and a frame or two the decoder still
  // holds) of the first half has been heard, and the device has nothing left.
  const uint64_t heard = (half / 418 - 2) * 1152 - 4410;
  ASSERT_TRUE(
      device.WaitUntil([&] { return device.dryAtFrames >= heard && device.framesPlayed == device.dryAtFrames; }));
  ASSERT_TRUE(WriteAll(*player, mp3, half));
  player->Finish();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !player->IsPlaying(); }));
  const auto opens = device.Opens();
  ASSERT_EQ(opens.size(), 1U);
  EXPECT_TRUE(HeardAsDecoded(opens[0], DecodeDirectly(mp3)[0].samples, 44100));
}

}  // namespace

namespace {

class Mp3PlayerSpeedTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { (void)AlsaCapture::Instance(); }
  ScopedSound sound_{"alsa:default"};
};

TEST_P(Mp3PlayerSpeedTest, TheDeviceHearsTheStretchShortenedAtThePitchRecorded) {
  const int percent = GetParam();
  const std::string path = mp3fixture::Make("player_44k_stereo_4s", 44100, 2, 4.0, "--cbr -b 128 -m s");
  ASSERT_FALSE(path.empty());
  const auto mp3 = mp3fixture::ReadAll(path);
  const auto reference = DecodeDirectly(mp3);
  ASSERT_EQ(reference.size(), 1U);

  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  player->SetSpeed(percent);
  ASSERT_TRUE(PlayToTheEnd(*player, mp3));
  const auto played = AlsaCapture::Instance().SamplesOf(44100, 2);
  const double decodedSeconds = double(reference[0].samples.size() / 2) / 44100;
  // Everything was heard, the tail included: the length the speed gives, to a few milliseconds.
  EXPECT_NEAR(double(played.size() / 2) / 44100, decodedSeconds * 100 / percent, 0.02);
  const size_t frames = played.size() / 2;
  EXPECT_NEAR(ChannelFrequency(played, 0, frames / 4, frames * 3 / 4, 44100), 440.0, 4.0);
  EXPECT_NEAR(ChannelFrequency(played, 1, frames / 4, frames * 3 / 4, 44100), 660.0, 6.0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Mp3PlayerSpeedTest, ::testing::Values(150, 200));

TEST(Mp3PlayerTest, PlayedTimeCountsTheRecordingNotTheFasterOutput) {
  // The null device plays at the real-time rate, so the played position moves as it would on a
  // sound card: at 2.0x, 3 s of recording are heard in 1.5 s of output.
  ScopedSound sound("null");
  const std::string path = mp3fixture::Make("player_44k_stereo_3s", 44100, 2, 3.0, "--cbr -b 128 -m s");
  ASSERT_FALSE(path.empty());
  const auto mp3 = mp3fixture::ReadAll(path);
  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  player->SetSpeed(200);
  ASSERT_TRUE(player->Start(-1));
  ASSERT_TRUE(WriteAll(*player, mp3));
  player->Finish();
  uint32_t latest = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    latest = std::max(latest, player->GetPlayedTime());
    return !player->IsPlaying();
  }));
  // The position is last stored when the last sound goes to the device, 300 ms of output (600 ms
  // of recording) before its end; counted in output time it could not pass 1.5 s.
  EXPECT_GE(latest, 2000U);
  EXPECT_LE(latest, 3000U);
}

}  // namespace

namespace {

// A tone sweeping evenly from 300 Hz to 3300 Hz over 4 s: the pitch heard tells the moment of
// the recording, and the pitch is kept at any speed.
constexpr double kSweepFromHz = 300;
constexpr double kSweepHzPerSecond = 750;

std::string SweepFixture() {
  return mp3fixture::MakeOnce("player_44k_linear_sweep_4s", [](const std::string& path) {
    const std::string command =
        "sox -R -q -n -r 44100 -c 2 -b 16 -t wav - synth 4 sine 300:3300 vol 0.5 2>/dev/null | "
        "lame --quiet --cbr -b 128 -m s - '" +
        path + "'";
    return std::system(command.c_str()) == 0;
  });
}

struct SpeedChange {
  int before;
  int after;
};

class Mp3PlayerSpeedChangeTest : public ::testing::TestWithParam<SpeedChange> {};

TEST_P(Mp3PlayerSpeedChangeTest, TheSoundQueuedAtAChangeIsHeardAtTheNewSpeedWithNothingCutOrDoubled) {
  const SpeedChange change = GetParam();
  PcmRecording device(true);
  const std::string path = SweepFixture();
  ASSERT_FALSE(path.empty());
  const auto mp3 = mp3fixture::ReadAll(path);
  PlayerHolder player;
  ASSERT_TRUE(player->StartThread(15));
  player->SetSpeed(change.before);
  ASSERT_TRUE(player->Start(-1));
  std::thread producer([&] {
    (void)WriteAll(*player, mp3);
    player->Finish();
  });
  // A second of output heard: the device's queue is full, and the decoder waits on it.
  const bool heard = device.WaitUntil([&] { return device.framesPlayed >= 44100; });
  player->SetSpeed(change.after);
  producer.join();
  ASSERT_TRUE(heard);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !player->IsPlaying(); }));
  const auto opens = device.Opens();
  ASSERT_EQ(opens.size(), 1U);
  const std::vector<int16_t>& played = opens[0];
  const size_t frames = played.size() / 2;

  // The moment of the sweep heard in each 50 ms of `pcm` (from the second window: the first is
  // faded in), with the time of the window's middle.
  constexpr size_t kWindow = 2205;
  const auto moments = [](const std::vector<int16_t>& pcm) {
    std::vector<std::pair<double, double>> found;
    for (size_t at = kWindow; at + kWindow <= pcm.size() / 2; at += kWindow) {
      found.emplace_back(double(at + kWindow / 2) / 44100,
                         (ChannelFrequency(pcm, 0, at, at + kWindow, 44100) - kSweepFromHz) / kSweepHzPerSecond);
    }
    return found;
  };
  // The decoder's own output: how far the sweep lags the decoded time (the encoder's delay),
  // and how long the decoded recording is.
  const auto reference = DecodeDirectly(mp3);
  ASSERT_EQ(reference.size(), 1U);
  const double recordingSeconds = double(reference[0].samples.size() / 2) / 44100;
  double lag = 0;
  const auto referenceMoments = moments(reference[0].samples);
  for (const auto& [time, moment] : referenceMoments) lag += time - moment;
  lag /= double(referenceMoments.size());

  // Heard at `before` up to some point, at `after` from there to the end: the output's length
  // tells where, if nothing was cut or doubled. Each window must hear the moment that says.
  const double before = change.before / 100.0;
  const double after = change.after / 100.0;
  const double outputSeconds = double(frames) / 44100;
  const double seam = (after * outputSeconds - recordingSeconds) / (after - before);
  ASSERT_GT(seam, 0.9);
  ASSERT_LT(seam, outputSeconds);
  const auto windows = moments(played);
  ASSERT_GT(windows.size(), 40U);
  for (const auto& [time, moment] : windows) {
    const double expected = time < seam ? before * time : before * seam + after * (time - seam);
    EXPECT_NEAR(moment + lag, expected, 0.04) << "at " << time << " s of the output";
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, Mp3PlayerSpeedChangeTest,
                         ::testing::Values(SpeedChange{100, 200}, SpeedChange{200, 100}, SpeedChange{150, 200}));

}  // namespace
