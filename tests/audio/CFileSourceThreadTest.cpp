// The file source against a real archive audio file, reporting through a dispatcher of its
// own whose window side is a headless pump, as the document receives server replies.
#include "audio/CFileSourceThread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/AdaptClient2ToAudioSourceCallback.h"
#include "protocol/HeadlessClientPump.h"
#include "segments/CFileSegment.h"
#include "tests/audio/Watchdog.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace audiotest;

namespace {

using namespace std::chrono_literals;

// Records every callback in order with the thread it came on; WriteAudio can be held to keep
// a send running.
class RecordingTarget : public IAudioSourceCallback {
 public:
  void ArchiveIndexBegin(int32_t result, const std::string& text) override {
    Add("IndexBegin " + std::to_string(result) + " " + text);
  }
  void ArchiveIndexItem(std::unique_ptr<ILoggerSegment> segment) override {
    std::lock_guard lock(mutex_);
    segments.push_back(std::move(segment));
    events.push_back("Item");
    announcedOn.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  void ArchiveIndexEnd() override { Add("IndexEnd"); }
  void AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint32_t,
                  uint32_t samplesPerGroup, uint32_t groupBytes, bool skim, bool endFlag) override {
    std::lock_guard lock(mutex_);
    lastStartTicks = startTicks;
    lastGroupBytes = groupBytes;
    pieces.clear();
    bytes.clear();
    events.push_back("AudioBegin " + std::to_string(bitrateCode) + " " +
                     std::to_string(sampleRate) + " " + std::to_string(samplesPerGroup) + " " +
                     (skim ? "skim" : "-") + (endFlag ? " end" : ""));
    announcedOn.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  void AudioError(int32_t code, const std::string& text) override {
    Add("AudioError " + std::to_string(code) + " " + text);
  }
  void AudioEnd() override { Add("AudioEnd"); }
  void WriteAudio(const void* data, uint32_t size) override {
    std::unique_lock lock(mutex_);
    pieces.push_back(size);
    const auto* b = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), b, b + size);
    writtenOn.insert(std::this_thread::get_id());
    changed_.notify_all();
    changed_.wait(lock, [&] { return !holdWrites; });
  }

  // `condition` runs with the recorder locked: it reads the fields, not the locking getters.
  bool WaitUntil(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, condition);
  }
  size_t Count(const std::string& event) {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
  }
  void SetHold(bool hold) {
    std::lock_guard lock(mutex_);
    holdWrites = hold;
    changed_.notify_all();
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events;
  }

  std::vector<std::string> events;
  std::vector<std::unique_ptr<ILoggerSegment>> segments;
  std::vector<uint32_t> pieces;
  std::vector<uint8_t> bytes;
  std::set<std::thread::id> announcedOn;
  std::set<std::thread::id> writtenOn;
  int64_t lastStartTicks = 0;
  uint32_t lastGroupBytes = 0;
  bool holdWrites = false;

 private:
  void Add(const std::string& event) {
    std::lock_guard lock(mutex_);
    events.push_back(event);
    announcedOn.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Packs `segments` (mp3 path, start text, skim) into the archive `name` beside the MP3
// fixtures, once per build tree; the path, or empty on failure.
std::string PackOnce(const std::string& name, const std::vector<std::string>& packArgs) {
  const std::string path = mp3fixture::Dir() + "/" + name;
  if (std::filesystem::exists(path)) return path;
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  std::string command = std::string("'") + KESTRUNE_BINARY_DIR + "/tools/kestrune-cli' ap3 pack '" + tmp + "'";
  for (const std::string& arg : packArgs) command += " '" + arg + "'";
  command += " >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  const bool published = ::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST;
  std::remove(tmp.c_str());
  return published ? path : std::string();
}

class CFileSourceThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string a = mp3fixture::Make("source_44k", 44100, 2, 2.0, "--cbr -b 128 -m j");
    const std::string b = mp3fixture::Make("source_22k", 22050, 1, 1.0, "--cbr -b 32 -m m");
    path_ = PackOnce("file_source.ap3", {"--segment", a, "--start", "2012.07.18-14:05:09-S", "--segment", b, "--start",
                                         "2012.07.18-15:00:00-S", "--skim"});
  }

  void SetUp() override {
    ASSERT_FALSE(path_.empty());
    ASSERT_TRUE(pump_.Start(dispatcher_));
    dispatcher_.SetAudioSink(&adapter_);
    source_ = new CFileSourceThread(dispatcher_);
    ASSERT_TRUE(source_->Open(path_));
    ASSERT_TRUE(source_->RequestIndex(0, 0, 0, 0, 0));
    ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 4; }));
  }
  void TearDown() override {
    target_.SetHold(false);
    pump_.Resume();
    if (source_ != nullptr) {
      (void)source_->StopAudio();
      source_->Close();
      source_->Release();
    }
    dispatcher_.SetAudioSink(nullptr);
    pump_.Stop();
  }

  CLoggerSegmentEntry Entry(size_t segment, uint32_t offsetMs, uint32_t lengthMs) {
    return CLoggerSegmentEntry(target_.segments[segment].get(), offsetMs, lengthMs, nullptr);
  }
  // Plays `entry` to its end: requests it, releases it once announced, waits for AudioEnd.
  void SendToTheEnd(const CLoggerSegmentEntry& entry) {
    const size_t ends = target_.Count("AudioEnd");
    ASSERT_TRUE(source_->RequestAudio(entry));
    ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.back().rfind("AudioBegin", 0) == 0; }));
    source_->ReleaseAudio();
    ASSERT_TRUE(target_.WaitUntil(
        [&] { return std::count(target_.events.begin(), target_.events.end(), "AudioEnd") > long(ends); }));
  }

  static std::string path_;
  ClientDispatcher dispatcher_;
  RecordingTarget target_;
  AdaptClient2ToAudioSourceCallback adapter_{target_};
  HeadlessClientPump pump_{adapter_};
  CFileSourceThread* source_ = nullptr;
};

std::string CFileSourceThreadTest::path_;

TEST_F(CFileSourceThreadTest, IndexIsTheWholeFileInFileOrder) {
  EXPECT_EQ(target_.Events(),
            (std::vector<std::string>{"IndexBegin 0 OK", "Item", "Item", "IndexEnd"}));
  EXPECT_EQ(target_.segments[0]->GetFileIndex(), 0);
  EXPECT_EQ(target_.segments[1]->GetFileIndex(), 1);
  EXPECT_TRUE(target_.segments[1]->IsSkim());
  EXPECT_FALSE(source_->IsRemote());
  EXPECT_FALSE(source_->RequestArchiveList());
}

TEST_F(CFileSourceThreadTest, SendsTheStretchInGroupPiecesAfterTheGo) {
  ASSERT_TRUE(source_->RequestAudio(Entry(1, 550, 400)));
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 5; }));
  EXPECT_EQ(target_.Events().back(), "AudioBegin 32 22050 576 skim");
  EXPECT_TRUE(target_.pieces.empty());  // nothing before the go
  source_->ReleaseAudio();
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.back() == "AudioEnd"; }));

  // The same stretch as the reader positions it.
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(path_));
  uint32_t groupBytes = 0;
  ASSERT_TRUE(reader.OpenSegment(1, 550, 400, &groupBytes));
  std::vector<uint8_t> all(1 << 20);
  all.resize(reader.Read(all.data(), static_cast<uint32_t>(all.size())));
  ASSERT_EQ(target_.lastGroupBytes, groupBytes);
  for (size_t i = 0; i + 1 < target_.pieces.size(); ++i) EXPECT_EQ(target_.pieces[i], groupBytes);
  EXPECT_LE(target_.pieces.back(), groupBytes);
  EXPECT_EQ(target_.bytes, all);

  // Start: the segment's start plus the offset rounded to whole seconds.
  RelativeTime expected = target_.segments[1]->GetStartTime();
  ASSERT_TRUE(expected.AddSeconds(1));  // (550 + 500) / 1000
  EXPECT_EQ(target_.lastStartTicks, expected.GetTicks());

  // As server replies: every announcement on the window side's one thread, in order; the
  // bytes on the source's own thread.
  EXPECT_EQ(target_.announcedOn.size(), 1U);
  ASSERT_EQ(target_.writtenOn.size(), 1U);
  EXPECT_EQ(target_.announcedOn.count(*target_.writtenOn.begin()), 0U);
}

TEST_F(CFileSourceThreadTest, AStretchToTheEndOfItsSegmentDeliversItsLastByte) {
  // 44.1 kHz frames are 417 or 418 bytes: whole groups of 417 would fall short of the end.
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(path_));
  for (int segment = 0; segment < 2; ++segment) {
    ASSERT_TRUE(reader.OpenSegmentData(segment));
    std::vector<uint8_t> data(1 << 20);
    data.resize(reader.Read(data.data(), static_cast<uint32_t>(data.size())));
    const uint32_t durationMs = target_.segments[segment]->GetDuration();
    const Mp3StreamFormat& format = reader.GetSegment(segment)->GetFormat();
    const struct {
      uint32_t offsetMs;
      uint32_t lengthMs;
    } cases[] = {{0, CLoggerSegmentEntry::kToEnd}, {0, durationMs}, {700, durationMs - 700}, {700, 5000}};
    for (const auto& c : cases) {
      SCOPED_TRACE("segment " + std::to_string(segment) + " offset " + std::to_string(c.offsetMs) + " length " +
                   std::to_string(c.lengthMs));
      SendToTheEnd(Entry(size_t(segment), c.offsetMs, c.lengthMs));
      const size_t skip = size_t(format.GetBytesForMs(c.offsetMs, false));
      EXPECT_EQ(target_.bytes, std::vector<uint8_t>(data.begin() + long(skip), data.end()));
    }
  }
}

TEST_F(CFileSourceThreadTest, AStretchTheFileCannotServeEndsInAnAudioError) {
  CFileSegment stranger;  // file index -1
  const uint32_t durationMs = target_.segments[0]->GetDuration();
  const struct {
    CLoggerSegmentEntry entry;
    std::string error;
  } cases[] = {
      {CLoggerSegmentEntry(&stranger, 0, 100, nullptr), "AudioError 5 The segment is not in the file"},
      {Entry(0, durationMs - 20, CLoggerSegmentEntry::kToEnd), "AudioError 7 The stretch is too short to be played"},
      {Entry(0, 100, 30), "AudioError 7 The stretch is too short to be played"},
      {Entry(0, durationMs, 100), "AudioError 7 The stretch is too short to be played"},
  };
  for (const auto& c : cases) {
    const size_t before = target_.Events().size();
    ASSERT_TRUE(source_->RequestAudio(c.entry));
    ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() > before; }));
    EXPECT_EQ(target_.Events().back(), c.error);
  }
  // Nothing was announced, and the source goes on serving.
  EXPECT_EQ(target_.Events().size(), 4U + std::size(cases));
  SendToTheEnd(Entry(1, 0, 500));
}

TEST_F(CFileSourceThreadTest, StopBeforeTheGoReportsTheCancel) {
  // Stopped while it waits for its go, and stopped before the worker has taken it.
  ASSERT_TRUE(source_->RequestAudio(Entry(0, 0, 1000)));
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 5; }));
  ASSERT_TRUE(source_->StopAudio());
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 6; }));
  EXPECT_EQ(target_.Events().back(), "AudioError 0 Audio send was canceled");

  ASSERT_TRUE(source_->RequestAudio(Entry(0, 0, 1000)));
  ASSERT_TRUE(source_->StopAudio());
  ASSERT_TRUE(source_->RequestIndex(0, 0, 0, 0, 0));  // a marker behind it
  ASSERT_TRUE(
      target_.WaitUntil([&] { return std::count(target_.events.begin(), target_.events.end(), "IndexEnd") == 2; }));
  const auto events = target_.Events();
  EXPECT_TRUE(events[6] == "AudioError 0 Audio send was canceled" ||
              (events[6].rfind("AudioBegin", 0) == 0 && events[7] == "AudioError 0 Audio send was canceled"))
      << events[6];
  EXPECT_TRUE(target_.pieces.empty());
}

TEST_F(CFileSourceThreadTest, ANewRequestEndsTheRunningSendAtItsNextPiece) {
  target_.SetHold(true);
  ASSERT_TRUE(source_->RequestAudio(Entry(0, 0, 2000)));
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 5; }));
  source_->ReleaseAudio();
  ASSERT_TRUE(target_.WaitUntil([&] { return !target_.pieces.empty(); }));  // sending, held
  ASSERT_TRUE(source_->RequestAudio(Entry(0, 1000, 500)));
  target_.SetHold(false);
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 7; }));
  const auto events = target_.Events();
  EXPECT_EQ(events[5], "AudioEnd");
  EXPECT_EQ(events[6], "AudioBegin 128 44100 1152 -");
  source_->ReleaseAudio();
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 8; }));
  EXPECT_EQ(target_.Events()[7], "AudioEnd");
}

TEST_F(CFileSourceThreadTest, CloseWinsInEveryOrder) {
  // What the document does on closing (StopAudio, Close) right after a request, and Close
  // alone at every stage of a send: each must return, however the worker is placed.
  const CLoggerSegmentEntry entry = Entry(0, 0, 1000);
  const std::vector<std::function<void(CFileSourceThread&)>> orders = {
      [&](CFileSourceThread& s) { (void)s.RequestAudio(entry), (void)s.StopAudio(); },
      [&](CFileSourceThread& s) { (void)s.RequestAudio(entry); },
      [&](CFileSourceThread& s) { (void)s.RequestAudio(entry), s.ReleaseAudio(); },
      [&](CFileSourceThread& s) {
        (void)s.RequestIndex(0, 0, 0, 0, 0), (void)s.RequestAudio(entry), (void)s.StopAudio();
      },
      [&](CFileSourceThread& s) { (void)s.RequestAudio(entry), (void)s.RequestAudio(entry), s.ReleaseAudio(); },
  };
  Watchdog watchdog("CloseWinsInEveryOrder", 120s);
  for (int round = 0; round < 100; ++round) {
    for (const auto& order : orders) {
      auto* source = new CFileSourceThread(dispatcher_);
      ASSERT_TRUE(source->Open(path_));
      order(*source);
      if (round % 2 == 1) std::this_thread::yield();  // some rounds let the worker take it first
      source->Close();
      EXPECT_FALSE(source->RequestIndex(0, 0, 0, 0, 0));
      source->Release();
    }
  }
}

TEST_F(CFileSourceThreadTest, CloseReleasesAForwarderWaitingForAFreeMessage) {
  // A window thread that does not drain: replies queued before take all pooled messages but
  // one, the index's start takes that one and the worker waits for one more (items travel in
  // batches, so no index of a test's size fills the pool by itself).
  const std::string tiny = mp3fixture::Make("source_8k_tiny", 8000, 1, 0.4, "--cbr -b 16 -m m");
  std::vector<std::string> args;
  for (int i = 0; i < 150; ++i) {
    char start[32];
    std::snprintf(start, sizeof start, "2012.07.18-%02d:%02d:00-S", 10 + i / 60, i % 60);
    args.insert(args.end(), {"--segment", tiny, "--start", start});
  }
  const std::string longFile = PackOnce("file_source_150.ap3", args);
  ASSERT_FALSE(longFile.empty());
  pump_.Pause();
  for (uint32_t i = 1; i < Client2MsgEnc::kPoolSize; ++i) ASSERT_TRUE(dispatcher_.ArchiveStatus(i, 0, 0, 0, 0));
  auto* source = new CFileSourceThread(dispatcher_);
  ASSERT_TRUE(source->Open(longFile));
  ASSERT_TRUE(source->RequestIndex(0, 0, 0, 0, 0));
  // The worker is stuck once every message is out.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dispatcher_.Encoder().GetFreeCount() == 0; }));
  {
    Watchdog watchdog("Close with every pooled message out", 30s);
    source->Close();
  }
  source->Release();
}

TEST(CFileSourceThreadOpenTest, RefusesAFileThatIsNotAnArchive) {
  ClientDispatcher dispatcher;
  CFileSourceThread* source = new CFileSourceThread(dispatcher);
  EXPECT_FALSE(source->Open(std::string(KESTRUNE_SOURCE_DIR) + "/README.md"));
  EXPECT_FALSE(source->Open("/no/such/file.ap3"));
  source->Close();
  source->Release();
}

}  // namespace
