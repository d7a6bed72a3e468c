#include "audio/CFileSourceThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "session/segments/CFileSegment.h"
#include "tests/support/Mp3Fixture.h"

namespace {

using namespace std::chrono_literals;

// Records every callback in order; WriteAudio can be held to keep a send running.
class RecordingTarget : public IAudioSourceCallback {
 public:
  void ArchiveIndexBegin(int32_t result, const std::string& text) override {
    Add("IndexBegin " + std::to_string(result) + " " + text);
  }
  void ArchiveIndexItem(std::unique_ptr<ILoggerSegment> segment) override {
    std::lock_guard lock(mutex_);
    segments.push_back(std::move(segment));
    events.push_back("Item");
    changed_.notify_all();
  }
  void ArchiveIndexEnd() override { Add("IndexEnd"); }
  void AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint32_t,
                  uint32_t samplesPerGroup, uint32_t groupBytes, bool skim, bool endFlag) override {
    std::lock_guard lock(mutex_);
    lastStartTicks = startTicks;
    lastGroupBytes = groupBytes;
    pieces.clear();
    events.push_back("AudioBegin " + std::to_string(bitrateCode) + " " +
                     std::to_string(sampleRate) + " " + std::to_string(samplesPerGroup) + " " +
                     (skim ? "skim" : "-") + (endFlag ? " end" : ""));
    changed_.notify_all();
  }
  void AudioError(int32_t code, const std::string& text) override {
    Add("AudioError " + std::to_string(code) + " " + text);
  }
  void AudioEnd() override { Add("AudioEnd"); }
  void WriteAudio(const void*, uint32_t size) override {
    std::unique_lock lock(mutex_);
    pieces.push_back(size);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !holdWrites; });
  }

  bool WaitUntil(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, condition);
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
  int64_t lastStartTicks = 0;
  uint32_t lastGroupBytes = 0;
  bool holdWrites = false;

 private:
  void Add(const std::string& event) {
    std::lock_guard lock(mutex_);
    events.push_back(event);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
};

class CFileSourceThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string dir = mp3fixture::Dir();
    path_ = dir + "/file_source.ap3";
    if (std::filesystem::exists(path_)) return;
    const std::string a = mp3fixture::Make("source_44k", 44100, 2, 2.0, "--cbr -b 128 -m j");
    const std::string b = mp3fixture::Make("source_22k", 22050, 1, 1.0, "--cbr -b 32 -m m");
    const std::string tmp = path_ + ".tmp" + std::to_string(getpid());
    const std::string command = std::string("'") + KESTRUNE_BINARY_DIR +
                                "/tools/kestrune-cli' ap3 pack '" + tmp + "' --segment '" + a +
                                "' --start 2012.07.18-14:05:09-S --segment '" + b +
                                "' --start 2012.07.18-15:00:00-S --skim >/dev/null";
    if (std::system(command.c_str()) == 0) std::filesystem::rename(tmp, path_);
  }

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(path_));
    source_ = new CFileSourceThread(&target_);
    ASSERT_TRUE(source_->Open(path_));
    ASSERT_TRUE(source_->RequestIndex(0, 0, 0, 0, 0));
    ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 4; }));
  }
  void TearDown() override {
    target_.SetHold(false);
    (void)source_->StopAudio();
    source_->Close();
    source_->Release();
  }

  CLoggerSegmentEntry Entry(size_t segment, uint32_t offsetMs, uint32_t lengthMs) {
    return CLoggerSegmentEntry(target_.segments[segment].get(), offsetMs, lengthMs, nullptr);
  }

  static std::string path_;
  RecordingTarget target_;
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
  const uint32_t total = reader.Read(all.data(), static_cast<uint32_t>(all.size()));
  ASSERT_EQ(target_.lastGroupBytes, groupBytes);
  uint32_t sum = 0;
  for (size_t i = 0; i < target_.pieces.size(); ++i) {
    if (i + 1 < target_.pieces.size()) {
      EXPECT_EQ(target_.pieces[i], groupBytes);
    }
    EXPECT_LE(target_.pieces[i], groupBytes);
    sum += target_.pieces[i];
  }
  EXPECT_EQ(sum, total);

  // Start: the segment's start plus the offset rounded to whole seconds.
  RelativeTime expected = target_.segments[1]->GetStartTime();
  ASSERT_TRUE(expected.AddSeconds(1));  // (550 + 500) / 1000
  EXPECT_EQ(target_.lastStartTicks, expected.GetTicks());
}

TEST_F(CFileSourceThreadTest, StopWhileWaitingForTheGoReportsTheCancel) {
  ASSERT_TRUE(source_->RequestAudio(Entry(0, 0, 1000)));
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 5; }));
  ASSERT_TRUE(source_->StopAudio());
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 6; }));
  EXPECT_EQ(target_.Events().back(), "AudioError 0 Audio send was canceled");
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

TEST_F(CFileSourceThreadTest, RequestsForSegmentsNotInTheFileAreDropped) {
  CFileSegment stranger;  // file index -1
  ASSERT_TRUE(source_->RequestAudio(CLoggerSegmentEntry(&stranger, 0, 100, nullptr)));
  ASSERT_TRUE(source_->RequestIndex(0, 0, 0, 0, 0));  // a marker behind the dropped request
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 8; }));
  EXPECT_EQ(target_.Count("IndexBegin 0 OK"), 2U);
  EXPECT_EQ(target_.events[4], "IndexBegin 0 OK");
}

TEST_F(CFileSourceThreadTest, CloseReturnsWhileASendWaitsForItsGo) {
  ASSERT_TRUE(source_->RequestAudio(Entry(0, 0, 1000)));
  ASSERT_TRUE(target_.WaitUntil([&] { return target_.events.size() >= 5; }));
  source_->Close();  // no StopAudio first
  EXPECT_FALSE(source_->RequestIndex(0, 0, 0, 0, 0));
}

TEST(CFileSourceThreadOpenTest, RefusesAFileThatIsNotAnArchive) {
  RecordingTarget target;
  CFileSourceThread* source = new CFileSourceThread(&target);
  EXPECT_FALSE(source->Open(std::string(KESTRUNE_SOURCE_DIR) + "/README.md"));
  EXPECT_FALSE(source->Open("/no/such/file.ap3"));
  source->Close();
  source->Release();
}

}  // namespace
