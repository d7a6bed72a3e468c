// A sound device that fails while a run plays, or cannot be opened at all: the run stops, the
// machine is idle again, the status bar says why, and the next Play plays.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "audio/NullPcmOutput.h"
#include "audio/PcmOutput.h"
#include "audio/WaveDevice.h"
#include "cuelist/PlaySave.h"
#include "tests/session/DocumentHarness.h"

using namespace kestrune;

namespace {

using namespace documenttest;

// What the test's device does at its next opens; read by the device's writer thread.
struct DeviceScript {
  std::atomic<bool> openFails{false};
  std::atomic<int> failAfterWrites{-1};    // -1: never
  std::atomic<bool> silentFailure{false};  // fail without saying why
  std::atomic<int> writes{0};              // writes that took frames, since the last open

  void CountWrite() {
    std::lock_guard lock(mutex);
    ++writes;
    wrote.notify_all();
  }
  // The audio flows from the connection thread to the device without the window loop, so the
  // test waits for the device itself (at most 30 s).
  bool WaitForWrites(int count) {
    std::unique_lock lock(mutex);
    return wrote.wait_for(lock, std::chrono::seconds(30), [&] { return writes >= count; });
  }
  std::mutex mutex;
  std::condition_variable wrote;
};

// Paced like a sound card (the null device), failing as the script says.
class ScriptedPcmOutput final : public PcmOutput {
 public:
  explicit ScriptedPcmOutput(DeviceScript& script) : script_(script) {}
  bool Open(unsigned rate, unsigned channels) override {
    script_.writes = 0;
    if (script_.openFails) {
      error_ = "test device: no such device";
      return false;
    }
    return pace_.Open(rate, channels);
  }
  void Close() override { pace_.Close(); }
  long Write(const int16_t* samples, unsigned long frames) override {
    const int limit = script_.failAfterWrites;
    if (limit >= 0 && script_.writes >= limit) {
      error_ = script_.silentFailure ? "" : "test device: unplugged";
      return -1;
    }
    const long taken = pace_.Write(samples, frames);
    if (taken > 0) script_.CountWrite();
    return taken;
  }
  unsigned long Delay() override { return pace_.Delay(); }
  void WaitWritable(int wakeFd, int timeoutMs) override { pace_.WaitWritable(wakeFd, timeoutMs); }
  void Drop() override { pace_.Drop(); }
  unsigned long ChunkFrames() const override { return pace_.ChunkFrames(); }
  std::string ErrorText() const override { return error_; }

 private:
  DeviceScript& script_;
  NullPcmOutput pace_;
  std::string error_;
};

struct FailureCase {
  const char* name;
  bool openFails;
  int failAfterWrites;
  bool silent;
  const char* status;
};

const FailureCase kFailures[] = {
    {"FailsWhilePlaying", false, 5, false, "Sound device failed: test device: unplugged"},
    {"FailsWithoutAReason", false, 5, true, "Sound device failed: the sound device stopped working"},
    {"Disappeared", true, -1, false, "Sound device failed: test device: no such device"},
};

class SoundDeviceFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    WaveDevice::SetOutputFactory([this] { return std::make_unique<ScriptedPcmOutput>(script_); });
  }
  void TearDown() override { WaveDevice::SetOutputFactory(nullptr); }

  DeviceScript script_;
};

TEST_P(SoundDeviceFailureTest, RunStopsAndTheNextPlayPlays) {
  const FailureCase& c = GetParam();
  SimArchives archives;
  auto sim = archives.Start();
  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
  h.host.AnswerOpenArchive(ChooseDates("Studio", 1, 2));
  h.doc->OnFileConnect();
  ASSERT_TRUE(h.RunUntilSettled());
  ASSERT_EQ(h.doc->GetSegmentCount(), 4u);
  const size_t boxes = h.host.Count(HostCall::kBox);

  script_.openFails = c.openFails;
  script_.failAfterWrites = c.failAfterWrites;
  script_.silentFailure = c.silent;
  h.doc->SelectSegmentEntry(h.doc->GetEntry(0));
  ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdPlay));
  ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatusText() == c.status; })) << h.host.GetStatusText();
  ASSERT_TRUE(h.RunUntil([&] { return h.doc->GetMachineState() == PlaySave::IDLE; }));
  if (!c.openFails) {
    EXPECT_GE(script_.writes.load(), c.failAfterWrites) << "it played before it failed";
  }
  EXPECT_EQ(h.host.Count(HostCall::kBox), boxes) << "the status bar tells, no box";
  EXPECT_TRUE(h.doc->IsIdle());
  EXPECT_TRUE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdPlay));
  EXPECT_FALSE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdStop));

  // The device is back: the next Play plays on it until the user stops.
  script_.openFails = false;
  script_.failAfterWrites = -1;
  ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdPlay));
  ASSERT_TRUE(h.RunUntil([&] { return h.doc->GetMachineState() == PlaySave::PLAYING; }));
  ASSERT_TRUE(script_.WaitForWrites(25)) << "half a second of sound";
  (void)h.loop.RunPending();
  EXPECT_EQ(h.doc->GetMachineState(), PlaySave::PLAYING);
  ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdStop));
  ASSERT_TRUE(h.RunUntil([&] { return h.doc->GetMachineState() == PlaySave::IDLE; }));
  EXPECT_EQ(h.host.Count(HostCall::kBox), boxes);
  // The good run's data rate (the windows show it meanwhile) goes with its Stop.
  EXPECT_EQ(h.host.GetStatusText(), "Ready");
}

INSTANTIATE_TEST_SUITE_P(Devices, SoundDeviceFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
