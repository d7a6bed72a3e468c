// The level envelope against a fixture whose loud and silent stretches are known, in the two
// formats of tests/support/LevelFixture.h: measured from the archive file (the waveform's
// worker, kestrune-cli levels), from a stretch cut out of the segment, and from the bytes that
// stream through the session's tap as they would while playing or saving.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "audio/ArchiveLevelWorker.h"
#include "audio/LevelScan.h"
#include "audio/StreamLevelTap.h"
#include "tests/support/Files.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/Wait.h"

using namespace kestrune;

namespace {

using levelfixture::Format;

// Peaks per 100 ms step from `firstMs` on, as the archive file gives them.
std::vector<uint16_t> ScanFile(const std::string& path, uint32_t firstMs, uint32_t* durationMs = nullptr) {
  CKestruneFileReader reader;
  EXPECT_TRUE(reader.Open(path)) << reader.ErrorString();
  const uint32_t duration = reader.GetSegment(0)->GetDuration();
  if (durationMs != nullptr) *durationMs = duration;
  std::vector<uint16_t> peaks;
  // The meter calls back once per finished 100 ms step from firstMs to the duration, so peaks gets
  // one value per step in order.
  StepLevelMeter meter(firstMs, duration, LevelEnvelope::kStepMs, false,
                       [&](const StepLevel& level) { peaks.push_back(level.peak); });
  // EXPECT rather than ASSERT because gtest's ASSERT macros can only return from a void function,
  // and this one returns the peaks.
  const Result<> scanned = ScanArchiveLevels(reader, 0, firstMs, meter);
  EXPECT_TRUE(scanned) << scanned.Reason();
  return peaks;
}

// Records what the tap hands on.
class ByteSink final : public IWrite1 {
 public:
  // Always accepts everything, so a false from the tap's Write can only come from the tap itself.
  bool Write(const void* data, uint32_t size) override {
    const auto* b = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), b, b + size);
    return true;
  }
  std::vector<uint8_t> bytes;
};

class LevelScanTest : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    // An ASSERT failing in SetUp skips the test body, so a missing fixture fails each test once
    // here.
    ASSERT_FALSE(levelfixture::Mp3(GetParam()).empty()) << "sox or lame failed";
    // Named after the format, so each parameterised run writes and reads its own archive.
    path_ = scratch_.Path(std::string(GetParam().name) + ".ap3");
    ASSERT_TRUE(levelfixture::WriteArchive(GetParam(), path_));
  }

  testsupport::ScratchDir scratch_{"level-scan"};
  std::string path_;
};

TEST_P(LevelScanTest, WholeSegmentShowsItsLoudAndSilentStretches) {
  uint32_t duration = 0;
  const std::vector<uint16_t> peaks = ScanFile(path_, 0, &duration);
  // The count of peaks must match the envelope's step count for the same duration.
  ASSERT_EQ(peaks.size(), LevelEnvelope(duration).StepCount()) << "every step, the short last one too";
  std::map<levelfixture::Sound, int> judged;
  for (size_t step = 0; step < peaks.size(); ++step) {
    // Step n covers n*100 ms to (n+1)*100 ms, and Expected gives what the fixture holds there.
    const levelfixture::Sound sound = levelfixture::Expected(static_cast<uint32_t>(step * 100), 100);
    EXPECT_TRUE(levelfixture::PeakFits(sound, peaks[step])) << "step " << step << ": " << peaks[step];
    ++judged[sound];
  }
  // These counts follow the fixture's layout of silent, loud and quiet stretches.
  EXPECT_EQ(judged[levelfixture::Sound::kSilent], 20);
  EXPECT_EQ(judged[levelfixture::Sound::kLoud], 16);
  EXPECT_EQ(judged[levelfixture::Sound::kQuiet], 6);
}

TEST_P(LevelScanTest, StretchCutFromTheSegmentMeasuresAsInsideIt) {
  const std::vector<uint16_t> whole = ScanFile(path_, 0);
  // The offsets are whole steps, so a scan from offset must match the whole scan from step
  // offset/100 on; 1700 ms starts at step 17.
  for (const uint32_t offset : {1700u, 2800u, 4400u}) {
    const std::vector<uint16_t> stretch = ScanFile(path_, offset);
    const std::vector<uint16_t> expected(whole.begin() + offset / 100, whole.end());
    EXPECT_EQ(stretch, expected) << "from " << offset << " ms";
  }
}

// What the session's tap measures of a stream of the segment from `offsetMs` to its end, its
// bytes written in frame groups as the source writes them; `sink` gets them all.
std::vector<LevelSteps> Tap(const std::string& path, uint32_t offsetMs, ByteSink& sink) {
  CKestruneFileReader reader;
  EXPECT_TRUE(reader.Open(path));
  const CFileSegment& segment = *reader.GetSegment(0);
  uint32_t groupBytes = 0;
  // groupBytes is the size of one frame group, and reading in pieces of that size writes the bytes
  // as the source would.
  EXPECT_TRUE(reader.OpenSegment(0, offsetMs, CLoggerSegmentEntry::kToEnd, &groupBytes));
  StreamLevelTap tap;
  tap.SetTarget(&sink);
  // Id 7 is what every run handed back must carry.
  tap.BeginStream({7, segment.GetFormat(), offsetMs, segment.GetDuration(), true});
  std::vector<uint8_t> piece(groupBytes);
  for (uint32_t n; (n = reader.Read(piece.data(), groupBytes)) > 0;) EXPECT_TRUE(tap.Write(piece.data(), n));
  tap.EndStream();
  const size_t expected = LevelEnvelope(segment.GetDuration()).StepCount();
  std::vector<LevelSteps> runs;
  // Runs are polled and appended until the latest ends at the envelope's last step.
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    for (LevelSteps& run : tap.TakeSteps()) runs.push_back(std::move(run));
    return !runs.empty() && runs.back().firstStep + runs.back().peaks.size() == expected;
  }));
  return runs;
}

TEST_P(LevelScanTest, TapMeasuresTheStreamingBytesAsTheFileDoesAndHandsThemOn) {
  const std::vector<uint16_t> whole = ScanFile(path_, 0);
  for (const uint32_t offset : {0u, 2500u}) {
    ByteSink sink;
    const std::vector<LevelSteps> runs = Tap(path_, offset, sink);
    ASSERT_FALSE(runs.empty());
    // A stream from inside the segment starts measuring a little later, where it sounds as the
    // whole segment does.
    const size_t first = offset == 0 ? 0 : (offset + kLevelPreRollMs + 99) / 100 + 1;
    EXPECT_LE(runs.front().firstStep, first) << "from " << offset;
    for (const LevelSteps& run : runs) {
      EXPECT_EQ(run.id, 7u);
      for (size_t i = 0; i < run.peaks.size(); ++i) {
        // firstStep counts from the segment's start, not from the stream's offset, so it indexes
        // the whole-file scan directly.
        EXPECT_EQ(run.peaks[i], whole[run.firstStep + i]) << "from " << offset << ", step " << run.firstStep + i;
      }
    }
    CKestruneFileReader reader;
    ASSERT_TRUE(reader.Open(path_));
    ASSERT_TRUE(reader.OpenSegment(0, offset, CLoggerSegmentEntry::kToEnd, nullptr));
    // Asks for one byte more than the sink got, so a read returning exactly the sink's size shows
    // the stream had nothing more; the spare byte is dropped before comparing.
    std::vector<uint8_t> expected(sink.bytes.size() + 1);
    EXPECT_EQ(reader.Read(expected.data(), static_cast<uint32_t>(expected.size())), sink.bytes.size());
    expected.pop_back();
    EXPECT_EQ(sink.bytes, expected) << "the bytes go on unchanged";
  }
}

TEST_P(LevelScanTest, WorkerMeasuresTheSegmentFromWhereItIsAskedToStart) {
  const std::vector<uint16_t> whole = ScanFile(path_, 0);
  ArchiveLevelWorker worker;
  for (const uint32_t from : {0u, 3000u}) {
    // from + 1 gives each request its own nonzero id.
    const uint64_t id = from + 1;
    // Asks for the segment's full length in steps.
    worker.Request({id, path_, 0, from, static_cast<uint32_t>(whole.size() * 100)});
    // 0xFFFF marks steps never delivered.
    std::vector<uint16_t> peaks(whole.size(), 0xFFFF);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      for (const LevelSteps& run : worker.TakeSteps()) {
        EXPECT_EQ(run.id, id);
        std::copy(run.peaks.begin(), run.peaks.end(), peaks.begin() + static_cast<std::ptrdiff_t>(run.firstStep));
      }
      return !worker.IsBusyWith(id);
    }));
    // Runs made between the last TakeSteps in the wait and the busy check would otherwise be lost.
    for (const LevelSteps& run : worker.TakeSteps()) {
      std::copy(run.peaks.begin(), run.peaks.end(), peaks.begin() + static_cast<std::ptrdiff_t>(run.firstStep));
    }
    std::vector<uint16_t> expected = whole;
    // Steps before from are never measured; from 3000 leaves the first 30 marked.
    std::fill(expected.begin(), expected.begin() + from / 100, 0xFFFF);
    EXPECT_EQ(peaks, expected) << "from " << from;
  }
  EXPECT_EQ(worker.TakeFailure(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, LevelScanTest, ::testing::ValuesIn(levelfixture::kFormats), [](const auto& info) {
  std::string name = info.param.name;
  // gtest test names allow only letters, digits and underscores, so each '-' becomes '_'.
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
});

TEST(ArchiveLevelWorker, FileThatCannotBeReadLeavesTheEnvelopeUnknownAndSaysWhy) {
  testsupport::ScratchDir scratch("level-worker");
  const std::string path = scratch.Path("not-an-archive.ap3");
  // 4096 bytes of 'x', which the reader cannot open as an archive.
  scratch.Write("not-an-archive.ap3", std::string(4096, 'x'));
  ArchiveLevelWorker worker;
  worker.Request({1, path, 0, 0, 60000});
  std::string failure;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    // Failures are appended because TakeFailure gives an empty string until the worker has failed.
    failure += worker.TakeFailure();
    return !failure.empty();
  }));
  // The reason begins with the file name and ": ".
  EXPECT_NE(failure.find("not-an-archive.ap3: "), std::string::npos) << failure;
  // No steps arrive, so the envelope stays unknown.
  EXPECT_TRUE(worker.TakeSteps().empty());
}

}  // namespace
