/*
 * Tests WaveDevice's wave-out style interface: headers are prepared, written in order, handed back
 * through IWaveOutCallback::OnDone with the done flag set, and counted by GetPosition in frames
 * played. ScopedSound picks the output, either "alsa:default", read back through AlsaCapture, or
 * "null", which plays at real-time pace. DoneRecorder collects the returned headers so the test
 * thread can wait for them. Reset and Close hand back queued headers before they return, and
 * GetPosition reads 0 after either.
 */
#include "audio/WaveDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "tests/audio/AlsaCapture.h"

using namespace kestrune;

using namespace audiotest;

namespace {

using namespace std::chrono_literals;

// Records headers in the order OnDone delivers them, under a mutex because they arrive while the
// test thread waits. WaitFor gives up after 10 s and returns false, so a lost header fails the
// test instead of hanging it.
class DoneRecorder : public IWaveOutCallback {
 public:
  void OnOpen() override {}
  void OnClose() override {}
  void OnDone(wavehdr_tag* header) override {
    std::lock_guard lock(mutex_);
    done_.push_back(header);
    changed_.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return done_.size() >= count; });
  }
  // Returns a copy, so the checks read a stable list while more headers may still arrive.
  std::vector<wavehdr_tag*> Done() {
    std::lock_guard lock(mutex_);
    return done_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<wavehdr_tag*> done_;
};

// A block of samples with a header over it (copies point their header at their own block).
struct Buffer {
  // bufferLength is in bytes, two per sample. bytesUsed starts at the whole buffer, and tests
  // shorten it to play less.
  explicit Buffer(std::vector<int16_t> values) : samples(std::move(values)) {
    header.bufferLength = static_cast<uint32_t>(samples.size() * 2);
    header.bytesUsed = header.bufferLength;
    header.data = reinterpret_cast<char*>(samples.data());
  }
  // A copy points header.data at its own samples. The vectors of Buffer below are built from
  // initializer lists, which copy, and a header still pointing at the temporary's samples would
  // dangle.
  Buffer(const Buffer& other) : samples(other.samples), header(other.header) {
    header.data = reinterpret_cast<char*>(samples.data());
  }
  Buffer& operator=(const Buffer&) = delete;
  std::vector<int16_t> samples;
  wavehdr_tag header;
};

std::vector<int16_t> Ramp(size_t count, int start) {
  std::vector<int16_t> v(count);
  // Values step by 37, wrap modulo 65536 and shift into the int16 range (start 0 gives -32768,
  // -32731, ...). Different starts keep the buffers apart, so out-of-order playback shows in the
  // comparison.
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<int16_t>((start + 37 * static_cast<int>(i)) % 65536 - 32768);
  return v;
}

class WaveDeviceAlsaTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)AlsaCapture::Instance(); }
  ScopedSound sound_{"alsa:default"};
};

TEST_F(WaveDeviceAlsaTest, AlsaReceivesEveryQueuedByteInOrderAndBuffersComeBackPlayed) {
  DoneRecorder recorder;
  WaveDevice device;
  ASSERT_TRUE(device.Open(-1, 44100, 2, &recorder));
  EXPECT_EQ(device.DeviceName(), "alsa:default");
  EXPECT_TRUE(device.HasVolumeControl());

  // Each full buffer holds 8820 stereo samples: 4410 frames, or 0.1 s at 44100 Hz.
  std::vector<Buffer> buffers{Buffer(Ramp(8820, 0)), Buffer(Ramp(8820, 5)), Buffer(Ramp(4000, 9))};
  buffers[2].header.bytesUsed = 1000 * 4;  // a short last buffer plays only its used bytes
  for (auto& b : buffers) ASSERT_TRUE(device.Prepare(&b.header));
  for (auto& b : buffers) ASSERT_TRUE(device.Write(&b.header));
  ASSERT_TRUE(recorder.WaitFor(3));
  const auto done = recorder.Done();
  ASSERT_EQ(done.size(), 3U);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(done[i], &buffers[i].header);
    EXPECT_TRUE(buffers[i].header.flags & kWaveHeaderDone);
    EXPECT_FALSE(buffers[i].header.flags & kWaveHeaderInQueue);
  }
  // 4410 + 4410 frames from the full buffers, plus the 1000 frames in the 4000 bytes used of the
  // last one (4 bytes per stereo frame).
  EXPECT_EQ(device.GetPosition(), 4410U + 4410U + 1000U);
  device.Close();

  std::vector<int16_t> expected = buffers[0].samples;
  expected.insert(expected.end(), buffers[1].samples.begin(), buffers[1].samples.end());
  // Only the 2000 used samples of the last buffer reach ALSA; the rest is never played.
  expected.insert(expected.end(), buffers[2].samples.begin(), buffers[2].samples.begin() + 2000);
  EXPECT_EQ(AlsaCapture::Instance().SamplesOf(44100, 2), expected);
  // Close brings the position back to 0.
  EXPECT_EQ(device.GetPosition(), 0U);
}

struct VolumeCase {
  uint16_t volume;
  int16_t in;
  int16_t out;
};

class WaveDeviceVolumeTest : public WaveDeviceAlsaTest,
                             public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(WaveDeviceVolumeTest, ScalesSamplesOfBothChannels) {
  const VolumeCase c = GetParam();
  DoneRecorder recorder;
  WaveDevice device;
  ASSERT_TRUE(device.Open(-1, 8000, 2, &recorder));
  // Volume runs from 0 to 65535: 65535 leaves samples unchanged, 0 silences them, and 32768 halves
  // them (20000 to 10000).
  device.SetVolume(c.volume);
  EXPECT_EQ(device.GetVolume(), c.volume);
  // 1600 samples make 800 stereo frames, 0.1 s at 8000 Hz.
  Buffer buffer(std::vector<int16_t>(1600, c.in));
  ASSERT_TRUE(device.Prepare(&buffer.header));
  ASSERT_TRUE(device.Write(&buffer.header));
  ASSERT_TRUE(recorder.WaitFor(1));
  device.Close();
  EXPECT_EQ(AlsaCapture::Instance().SamplesOf(8000, 2), std::vector<int16_t>(1600, c.out));
}

INSTANTIATE_TEST_SUITE_P(Volumes, WaveDeviceVolumeTest,
                         ::testing::Values(VolumeCase{65535, 32767, 32767},
                                           VolumeCase{65535, -32768, -32768},
                                           VolumeCase{0, 32767, 0}, VolumeCase{0, -32768, 0},
                                           VolumeCase{32768, 20000, 10000},
                                           VolumeCase{32768, -20000, -10000}));

TEST(WaveDeviceSelectionTest, ChoosesTheDeviceFromTheEnvironmentOrTheSetting) {
  (void)AlsaCapture::Instance();
  DoneRecorder recorder;
  WaveDevice device;
  {
    ScopedSound sound("null");
    ASSERT_TRUE(device.Open(-1, 22050, 1, &recorder));
    EXPECT_EQ(device.DeviceName(), "null");
  }
  {
    // A name that cannot be opened makes Open fail and leaves the device closed.
    ScopedSound sound("alsa:no-such-device");
    EXPECT_FALSE(device.Open(-1, 22050, 1, &recorder));
    EXPECT_FALSE(device.IsOpen());
  }
  {
    // With nothing from ScopedSound, SetSoundSetting decides, and an empty setting falls back to
    // "alsa:default".
    ScopedSound sound(nullptr);
    WaveDevice::SetSoundSetting("null");
    ASSERT_TRUE(device.Open(-1, 22050, 1, &recorder));
    EXPECT_EQ(device.DeviceName(), "null");
    WaveDevice::SetSoundSetting("");
    ASSERT_TRUE(device.Open(-1, 22050, 1, &recorder));
    EXPECT_EQ(device.DeviceName(), "alsa:default");
  }
  // Three channels or a rate of 0 are refused.
  EXPECT_FALSE(device.Open(-1, 22050, 3, &recorder));
  EXPECT_FALSE(device.Open(-1, 0, 2, &recorder));
}

class WaveDeviceNullTest : public ::testing::Test {
 protected:
  ScopedSound sound_{"null"};
  DoneRecorder recorder_;
  WaveDevice device_;
};

TEST_F(WaveDeviceNullTest, PlaysAtTheRealTimeRateAndReportsThePlayedFrames) {
  ASSERT_TRUE(device_.Open(-1, 8000, 1, &recorder_));
  std::vector<Buffer> buffers{Buffer(Ramp(800, 0)), Buffer(Ramp(800, 1)), Buffer(Ramp(800, 2))};
  const auto start = std::chrono::steady_clock::now();
  for (auto& b : buffers) {
    ASSERT_TRUE(device_.Prepare(&b.header));
    ASSERT_TRUE(device_.Write(&b.header));
  }
  ASSERT_TRUE(recorder_.WaitFor(1));
  const uint32_t afterFirst = device_.GetPosition();
  // The first buffer comes back only once its 800 frames (100 ms at 8000 Hz mono) have played, so
  // the position has reached them.
  EXPECT_GE(afterFirst, 800U);
  ASSERT_TRUE(recorder_.WaitFor(3));
  // 300 ms of sound cannot be heard in less than 300 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);
  // Three buffers of 800 frames make 2400.
  EXPECT_EQ(device_.GetPosition(), 2400U);
}

TEST_F(WaveDeviceNullTest, ResetHandsBackEveryQueuedBufferBeforeReturning) {
  ASSERT_TRUE(device_.Open(-1, 8000, 2, &recorder_));
  std::vector<Buffer> buffers;
  for (int i = 0; i < 5; ++i) buffers.emplace_back(Ramp(1600, i));  // 100 ms each
  for (auto& b : buffers) {
    ASSERT_TRUE(device_.Prepare(&b.header));
    ASSERT_TRUE(device_.Write(&b.header));
  }
  // Reset returns with all five buffers already handed back in order, although their 500 ms could
  // not have played yet, and the position starts over at 0.
  device_.Reset();
  const auto done = recorder_.Done();
  ASSERT_EQ(done.size(), 5U);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(done[i], &buffers[i].header);
  EXPECT_EQ(device_.GetPosition(), 0U);

  // The device stays usable after a reset.
  ASSERT_TRUE(device_.Write(&buffers[0].header));
  // The header is written again without another Prepare, and its 1600 samples over two channels
  // count as 800 frames from 0.
  ASSERT_TRUE(recorder_.WaitFor(6));
  EXPECT_EQ(device_.GetPosition(), 800U);
}

TEST_F(WaveDeviceNullTest, StartsAgainAfterRunningDry) {
  ASSERT_TRUE(device_.Open(-1, 8000, 1, &recorder_));
  Buffer first(Ramp(400, 0));
  Buffer second(Ramp(400, 1));
  ASSERT_TRUE(device_.Prepare(&first.header));
  ASSERT_TRUE(device_.Prepare(&second.header));
  ASSERT_TRUE(device_.Write(&first.header));
  ASSERT_TRUE(recorder_.WaitFor(1));
  // A buffer comes back once heard: the device has nothing left to play.
  EXPECT_EQ(device_.GetPosition(), 400U);
  // Writing after the device ran dry restarts playback, and the position goes on counting from 400
  // rather than starting over.
  ASSERT_TRUE(device_.Write(&second.header));
  ASSERT_TRUE(recorder_.WaitFor(2));
  EXPECT_EQ(device_.GetPosition(), 800U);
}

TEST_F(WaveDeviceNullTest, RefusesHeadersItCannotQueue) {
  Buffer buffer(Ramp(100, 0));
  EXPECT_FALSE(device_.Write(&buffer.header));  // closed
  ASSERT_TRUE(device_.Open(-1, 8000, 1, &recorder_));
  EXPECT_FALSE(device_.Write(&buffer.header));  // not prepared
  ASSERT_TRUE(device_.Prepare(&buffer.header));
  buffer.header.bytesUsed = buffer.header.bufferLength + 2;
  // A bytesUsed larger than bufferLength is refused.
  EXPECT_FALSE(device_.Write(&buffer.header));
  buffer.header.bytesUsed = buffer.header.bufferLength;
  ASSERT_TRUE(device_.Write(&buffer.header));
  EXPECT_FALSE(device_.Write(&buffer.header));     // already queued
  EXPECT_FALSE(device_.Unprepare(&buffer.header));  // still in the device
  device_.Close();
  // Close hands back the queued header through OnDone, and after that Unprepare succeeds.
  EXPECT_EQ(recorder_.Done().size(), 1U);
  EXPECT_TRUE(device_.Unprepare(&buffer.header));
  wavehdr_tag empty;
  EXPECT_FALSE(device_.Prepare(&empty));
}

}  // namespace
