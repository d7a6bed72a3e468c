// RemoteAudioSource against the logger server simulator on loopback, with the player's own
// client stack (KestruneRPCCli, dispatcher, headless window side): index and audio of a
// stretch, the stretch played through the whole pipeline into ALSA's file plugin, and a stop
// during a transfer.
#include "audio/RemoteAudioSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "SimTestSupport.h"
#include "audio/AdaptClient2ToAudioSourceCallback.h"
#include "audio/AdapterIWrite1ToPlayer.h"
#include "audio/DecodePlayThread.h"
#include "audio/Mp3Decoder3.h"
#include "audio/Mp3Player.h"
#include "credentials/LoginDigest.h"
#include "protocol/Client2Defaults.h"
#include "protocol/HeadlessClientPump.h"
#include "segments/CLoggerSegment.h"
#include "tests/audio/AlsaCapture.h"
#include "tests/audio/DecoderTestUtil.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace audiotest;

namespace {

using namespace std::chrono_literals;
using decodertest::MemoryReader;

// Records what the source reports, as the document would see it, and the audio bytes; the
// bytes may also go on into a player.
class Recorder : public IAudioSourceCallback {
 public:
  void ArchiveIndexBegin(int32_t code, const std::string&) override { Add("ArchiveIndexBegin " + std::to_string(code)); }
  // Index items are kept as owned segments rather than events, so they never show in Events; tests
  // count them with SegmentCount and read them with Segment.
  void ArchiveIndexItem(std::unique_ptr<ILoggerSegment> segment) override {
    std::lock_guard hold(lock_);
    segments_.push_back(std::move(segment));
  }
  void ArchiveIndexEnd() override { Add("ArchiveIndexEnd"); }
  void AudioBegin(int64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool) override {
    Add("AudioBegin");
  }
  void AudioError(int32_t code, const std::string& text) override {
    Add("AudioError " + std::to_string(code) + " " + text);
  }
  void AudioEnd() override {
    Add("AudioEnd");
    // Runs after the event is recorded and the lock released, so a hook such as the player's
    // Finish can't block anyone waiting for AudioEnd.
    if (onEnd) onEnd();
  }
  // Bytes are appended under the lock and waiters woken before the chunk is forwarded, so a slow
  // player Write holds up neither WaitForBytes nor Bytes; the Write result is ignored.
  void WriteAudio(const void* data, uint32_t size) override {
    {
      std::lock_guard hold(lock_);
      const auto* b = static_cast<const uint8_t*>(data);
      bytes_.insert(bytes_.end(), b, b + size);
    }
    changed_.notify_all();
    if (forward != nullptr) (void)forward->Write(data, size);
  }

  // Waits (bounded) until `event` has been recorded.
  bool WaitFor(const std::string& event, std::chrono::seconds limit = 20s) {
    std::unique_lock hold(lock_);
    // The predicate is checked under the lock before any wait, so an event recorded earlier
    // counts; false comes back only when the limit runs out without it.
    return changed_.wait_for(hold, limit, [&] {
      for (const std::string& e : events_)
        if (e == event) return true;
      return false;
    });
  }
  bool WaitForBytes(size_t count) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, 20s, [&] { return bytes_.size() >= count; });
  }
  bool WaitForCount(const std::string& event, size_t count) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, 20s, [&] { return std::count(events_.begin(), events_.end(), event) >= long(count); });
  }
  std::vector<std::string> Events() {
    std::lock_guard hold(lock_);
    return events_;
  }
  std::vector<uint8_t> Bytes() {
    std::lock_guard hold(lock_);
    return bytes_;
  }
  size_t SegmentCount() {
    std::lock_guard hold(lock_);
    return segments_.size();
  }
  const ILoggerSegment* Segment(size_t i) {
    std::lock_guard hold(lock_);
    // at() throws for an index past the end; the pointer stays valid while the recorder lives,
    // since growing the vector moves only the unique_ptrs, not the segments.
    return segments_.at(i).get();
  }

  IWrite1* forward = nullptr;
  std::function<void()> onEnd;

  // Returns true so the ConversationRecorder handlers can hand its result straight back as their
  // own.
  bool Add(const std::string& event) {
    {
      std::lock_guard hold(lock_);
      events_.push_back(event);
    }
    changed_.notify_all();
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::unique_ptr<ILoggerSegment>> segments_;
  std::vector<uint8_t> bytes_;
};

// The connection's other replies, recorded in the same event list.
class ConversationRecorder : public Client2Defaults {
 public:
  explicit ConversationRecorder(Recorder& recorder) : r_(recorder) {}
  bool ArchiveListEnd() override { return r_.Add("ArchiveListEnd"); }
  bool ArchiveListItem(const char* name) override { return r_.Add(std::string("ArchiveListItem ") + name); }
  bool AttachToArchiveResult(uint32_t code, const char*) override {
    return r_.Add("AttachToArchiveResult " + std::to_string(code));
  }
  bool ConnectResult(uint32_t code, const char*) override { return r_.Add("ConnectResult " + std::to_string(code)); }
  bool OnConnect() override { return r_.Add("OnConnect"); }
  bool OnConnectFailed() override { return r_.Add("OnConnectFailed"); }
  bool OnConnectionLost() override { return r_.Add("OnConnectionLost"); }
  bool OnConnectionRefused() override { return r_.Add("OnConnectionRefused"); }

 private:
  Recorder& r_;
};

// Decodes a whole MP3 held in memory into interleaved 16-bit samples for comparison with the
// capture; an MP3 the decoder can't open gives an empty vector.
std::vector<int16_t> Decode(const std::vector<uint8_t>& mp3) {
  MemoryReader reader(mp3);
  Mp3Decoder3 decoder;
  std::vector<int16_t> samples;
  if (!decoder.Open(&reader)) return samples;
  std::vector<uint8_t> buffer(DecodePlayThread::kPcmChunkBytes);
  uint32_t format = 0;
  // Read returns a byte count, 0 at the end; at two bytes per sample, n/2 samples are appended.
  while (const uint32_t n = decoder.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), format)) {
    const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
    samples.insert(samples.end(), s, s + n / 2);
  }
  return samples;
}

class RemoteAudioSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both archive files are copies of one 6 s CBR stereo file; only the _skim suffix on the 11:00
    // copy sets them apart, which the first test checks through IsSkim.
    const std::string mp3 = mp3fixture::Make("remote-44k-128", 44100, 2, 6.0, "--cbr -b 128");
    ASSERT_FALSE(mp3.empty()) << "sox or lame failed";
    std::filesystem::create_directories(scratch_.Path("archives/Studio"));
    std::filesystem::copy_file(mp3, scratch_.Path("archives/Studio/2026-12-01_10-00-00.mp3"));
    std::filesystem::copy_file(mp3, scratch_.Path("archives/Studio/2026-12-01_11-00-00_skim.mp3"));
    scratch_.Write("users.txt", "operator:secret\n");
    StartSimulator({});
    ASSERT_TRUE(pump_.Start(dispatcher_));
  }

  void StartSimulator(std::vector<std::string> extra) {
    // The previous simulator is released before the new one is made, so a test can restart it with
    // other flags.
    sim_.reset();
    std::vector<std::string> args = {"--archives", scratch_.Path("archives"), "--users", scratch_.Path("users.txt")};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<simtest::SimProcess>(scratch_.Path(""), args);
    // A failed ASSERT here returns only from this helper, so a caller must check HasFatalFailure
    // itself, as the stop test does.
    ASSERT_NE(sim_->Port(), 0);
  }
  void TearDown() override {
    source_.Close();
    dispatcher_.SetAudioSink(nullptr);
    pump_.Stop();
  }

  // Logs in, attaches to the archive and reads the index of 2026-12-01, as the document does.
  void OpenAndReadIndex() {
    // Each request goes out only after the reply to the one before has been recorded, so the
    // simulator sees the document's order.
    ASSERT_TRUE(source_.Open("127.0.0.1:" + std::to_string(sim_->Port())));
    ASSERT_TRUE(recorder_.WaitFor("OnConnect"));
    ASSERT_TRUE(source_.Login("operator", MakeLoginDigest("operator", "secret")));
    ASSERT_TRUE(recorder_.WaitFor("ConnectResult 0"));
    ASSERT_TRUE(source_.RequestArchiveList());
    ASSERT_TRUE(recorder_.WaitFor("ArchiveListEnd"));
    ASSERT_TRUE(source_.AttachToArchive("Studio"));
    ASSERT_TRUE(recorder_.WaitFor("AttachToArchiveResult 0"));
    // The index covers the local day 2026-12-01, from its midnight to the next, with the three
    // trailing arguments at 0.
    ASSERT_TRUE(source_.RequestIndex(Seconds(2026, 12, 1, 0), Seconds(2026, 12, 2, 0), 0, 0, 0));
    ASSERT_TRUE(recorder_.WaitFor("ArchiveIndexEnd")) << sim_->Log();
  }
  // Asks for a stretch and opens the gate once it is announced, the bytes going to the recorder.
  void PlayStretch(uint32_t offsetMs, uint32_t lengthMs) {
    ASSERT_GE(recorder_.SegmentCount(), 1u);
    ASSERT_TRUE(source_.RequestAudio(CLoggerSegmentEntry(recorder_.Segment(0), offsetMs, lengthMs, nullptr)));
    ASSERT_TRUE(recorder_.WaitFor("AudioBegin"));
    // The sink is attached only after AudioBegin and before ReleaseAudio opens the gate, so the
    // announced send's bytes pass through the adapter to the recorder.
    dispatcher_.SetAudioSink(&adapter_);
    source_.ReleaseAudio();
  }
  static int64_t Seconds(int year, int month, int day, int hour) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    // With tm_isdst at -1 mktime settles daylight saving itself; Seconds(2026, 12, 1, 0) fills
    // tm_year 126 and tm_mon 11 and yields local midnight.
    fields.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&fields));
  }
  // Returns the count from the last "audio end after N bytes" line, or 0 if there is none; it
  // matches stopped sends as well as complete ones.
  static uint64_t LastSendBytes(const std::string& log) {
    const std::regex end("audio end after (\\d+) bytes");
    uint64_t bytes = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), end); it != std::sregex_iterator(); ++it)
      bytes = std::stoull((*it)[1]);
    return bytes;
  }

  // Members are built top to bottom and destroyed in reverse: the recorders exist before the
  // adapter and pump that hold them, and source_, built on client_, goes first.
  testsupport::ScratchDir scratch_{"remote-source"};
  std::unique_ptr<simtest::SimProcess> sim_;
  ClientDispatcher dispatcher_;
  Recorder recorder_;
  ConversationRecorder conversation_{recorder_};
  AdaptClient2ToAudioSourceCallback adapter_{recorder_, &conversation_};
  HeadlessClientPump pump_{adapter_};
  KestruneRPCCli client_{dispatcher_};
  RemoteAudioSource source_{client_};
};

TEST_F(RemoteAudioSourceTest, ServesTheIndexAndTheAudioOfAStretch) {
  OpenAndReadIndex();
  EXPECT_EQ(recorder_.SegmentCount(), 2u);
  EXPECT_FALSE(recorder_.Segment(0)->IsSkim());
  EXPECT_TRUE(recorder_.Segment(1)->IsSkim());
  EXPECT_EQ(recorder_.Segment(0)->GetStartTime().GetTicks(), simtest::LocalTicks(2026, 12, 1, 10, 0, 0));

  PlayStretch(1000, 3000);
  ASSERT_TRUE(recorder_.WaitFor("AudioEnd")) << sim_->Log();
  const std::vector<uint8_t> bytes = recorder_.Bytes();
  // Three seconds of 128 kbit/s, give or take a frame group.
  EXPECT_NEAR(static_cast<double>(bytes.size()), 48000.0, 2000.0);
  EXPECT_EQ(bytes.size(), LastSendBytes(sim_->Log()));
  // The stretch is exactly the bytes of the file from the offset on.
  const std::vector<uint8_t> file = mp3fixture::ReadAll(scratch_.Path("archives/Studio/2026-12-01_10-00-00.mp3"));
  // The first 64 received bytes locate the stretch in the file; std::equal then checks every
  // received byte against the file from there.
  const auto at = std::search(file.begin(), file.end(), bytes.begin(), bytes.begin() + 64);
  ASSERT_NE(at, file.end());
  ASSERT_LE(static_cast<size_t>(file.end() - at), file.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), at));
}

TEST_F(RemoteAudioSourceTest, AStretchIsHeardThroughTheWholePipelineToItsLastSample) {
  (void)AlsaCapture::Instance();
  ScopedSound sound("alsa:default");
  IMp3Player3* player = CreateMp3Player();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->StartThread(kThreadPriorityNormal));
  ASSERT_TRUE(player->Start(-1));
  AdapterIWrite1ToPlayer sink(player);
  // Each chunk also goes to the player, and AudioEnd calls Finish on it; the test then waits for
  // IsPlaying to turn false before stopping its thread.
  recorder_.forward = &sink;
  recorder_.onEnd = [player] { player->Finish(); };

  OpenAndReadIndex();
  PlayStretch(2000, 1500);
  ASSERT_TRUE(recorder_.WaitFor("AudioEnd")) << sim_->Log();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !player->IsPlaying(); }));
  player->StopThread();
  player->Release();

  // The reference is the received MP3 decoded in memory; ALSA must have taken in exactly as many
  // samples, sounding as decoded.
  const std::vector<int16_t> reference = Decode(recorder_.Bytes());
  const std::vector<int16_t> played = AlsaCapture::Instance().SamplesOf(44100, 2);
  // 1500 ms of stereo at 44100 Hz is about 132300 samples, so more than 88200 means over a second
  // arrived.
  ASSERT_GT(reference.size(), 44100u * 2);
  ASSERT_EQ(played.size(), reference.size());
  EXPECT_TRUE(HeardAsDecoded(played, reference, 44100));
}

TEST_F(RemoteAudioSourceTest, StopDuringATransferEndsTheSendAndTheNextRequestIsServed) {
  StartSimulator({"--audio-rate", "32"});
  // The ASSERT inside StartSimulator can't end this test, so a failed restart is caught here.
  if (HasFatalFailure()) return;
  // The server sends at 32 kB/s, so the stop reaches it in the middle of the segment.
  OpenAndReadIndex();
  PlayStretch(0, CLoggerSegmentEntry::kToEnd);
  ASSERT_TRUE(recorder_.WaitForBytes(5000));
  // The stop goes out once 5000 bytes have arrived; the simulator log must show it taken as a Pong
  // ending the send, and AudioEnd still follows.
  ASSERT_TRUE(source_.StopAudio());
  ASSERT_TRUE(recorder_.WaitFor("AudioEnd")) << sim_->Log();
  EXPECT_FALSE(sim_->WaitForLog("Pong stops the audio send").empty());
  const size_t stoppedAt = recorder_.Bytes().size();
  EXPECT_LT(stoppedAt, 60000u);  // the whole segment is about 96000 bytes

  // The next request is carried out in full.
  ASSERT_TRUE(source_.RequestAudio(CLoggerSegmentEntry(recorder_.Segment(0), 1000, 1000, nullptr)));
  ASSERT_TRUE(recorder_.WaitForCount("AudioBegin", 2));
  // The sink set by PlayStretch is still attached, so only the gate needs opening.
  source_.ReleaseAudio();
  ASSERT_TRUE(recorder_.WaitForCount("AudioEnd", 2)) << sim_->Log();
  // Bytes pile up across sends, so the second is the total minus what the stopped one left; 1000
  // ms at 16000 bytes/s is about 16000 bytes.
  const size_t second = recorder_.Bytes().size() - stoppedAt;
  EXPECT_EQ(second, LastSendBytes(sim_->Log()));
  EXPECT_NEAR(static_cast<double>(second), 16000.0, 1000.0);

  // Closing while an announced send waits for its go lets the connection thread go.
  ASSERT_TRUE(source_.RequestAudio(CLoggerSegmentEntry(recorder_.Segment(0), 0, 2000, nullptr)));
  ASSERT_TRUE(recorder_.WaitForCount("AudioBegin", 3));
  // Close comes while the third send is announced but its gate has not been released.
  source_.Close();
  EXPECT_FALSE(client_.IsRunning());
}

TEST_F(RemoteAudioSourceTest, RequestsWithoutAConnectionFail) {
  // Built by hand as an index would give it, so a refusal can come only from the missing
  // connection.
  std::unique_ptr<ILoggerSegment> segment(new CLoggerSegment(simtest::LocalTicks(2026, 12, 1, 10, 0, 0), 6000, false));
  EXPECT_FALSE(source_.RequestArchiveList());
  EXPECT_FALSE(source_.AttachToArchive("Studio"));
  EXPECT_FALSE(source_.RequestAudio(CLoggerSegmentEntry(segment.get(), 0, 1000, nullptr)));
  EXPECT_FALSE(source_.RequestAudio(CLoggerSegmentEntry()));
  EXPECT_FALSE(source_.StopAudio());
  EXPECT_TRUE(source_.IsRemote());
}

}  // namespace
