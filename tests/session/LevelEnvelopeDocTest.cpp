// The document's level envelopes against the fixture of known loud and silent stretches: a
// server's segment fills in as a stretch of it is played and all of it once it is saved, and is
// still there (the same envelope) after the index was read anew; a local archive file's segment
// is measured on the worker as soon as it is asked for. Every step known agrees with the file
// measured directly. Sound goes to the null device.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "audio/LevelScan.h"
#include "cuelist/PlaySave.h"
#include "tests/audio/AlsaCapture.h"
#include "tests/session/DocumentHarness.h"
#include "tests/support/LevelFixture.h"

namespace {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;

const levelfixture::Format& kFormat = levelfixture::kFormats[0];

std::vector<uint16_t> ScanFile(const std::string& path) {
  CKestruneFileReader reader;
  EXPECT_TRUE(reader.Open(path)) << reader.ErrorString();
  std::vector<uint16_t> peaks;
  StepLevelMeter meter(0, reader.GetSegment(0)->GetDuration(), LevelEnvelope::kStepMs, false,
                       [&](const StepLevel& level) { peaks.push_back(level.peak); });
  const Result<> scanned = ScanArchiveLevels(reader, 0, 0, meter);
  EXPECT_TRUE(scanned) << scanned.Reason();
  return peaks;
}

// Every known step of `envelope` has the peak the file gives it; the count of known steps.
size_t CheckKnown(const LevelEnvelope& envelope, const std::vector<uint16_t>& expected) {
  EXPECT_EQ(envelope.StepCount(), expected.size());
  for (size_t step = 0; step < envelope.StepCount() && step < expected.size(); ++step) {
    if (envelope.IsKnown(step)) {
      EXPECT_EQ(envelope.Peak(step), expected[step]) << "step " << step;
    }
  }
  return envelope.KnownCount();
}

class LevelEnvelopeDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(levelfixture::Mp3(kFormat).empty()) << "sox or lame failed";
    archive_ = scratch_.Path("levels.ap3");
    ASSERT_TRUE(levelfixture::WriteArchive(kFormat, archive_));
    expected_ = ScanFile(archive_);
  }

  bool Poll(const std::function<bool()>& done) { return h_->Poll(done); }

  void ConnectToSim() {
    std::filesystem::create_directories(scratch_.Path("archives/Levels"));
    std::filesystem::copy_file(levelfixture::Mp3(kFormat), scratch_.Path("archives/Levels/2026-12-01_10-00-00.mp3"));
    scratch_.Write("users.txt", "operator:secret\n");
    sim_ = std::make_unique<simtest::SimProcess>(
        scratch_.Path(""),
        std::vector<std::string>{"--archives", scratch_.Path("archives"), "--users", scratch_.Path("users.txt")});
    h_ = std::make_unique<DocHarness>();
    h_->FinishStartup();
    h_->host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim_->Port())));
    h_->host.AnswerOpenArchive(ChooseDates("Levels", 1, 1));
    h_->doc->OnFileConnect();
    ASSERT_TRUE(h_->RunUntilSettled());
    ASSERT_EQ(h_->doc->GetSegmentCount(), 1u);
  }

  bool RunUntilIdle() {
    return Poll([this] { return !h_->doc->HasWriter() && h_->doc->GetMachineState() == PlaySave::IDLE; });
  }

  // Set before anything opens a device: ALSA reads its configuration once per process, so a
  // device opened here would keep later tests in this binary from their capture file.
  audiotest::ScopedSound sound_{"null"};
  testsupport::ScratchDir scratch_{"level-doc"};
  std::string archive_;
  std::vector<uint16_t> expected_;
  std::unique_ptr<simtest::SimProcess> sim_;
  std::unique_ptr<DocHarness> h_;
};

TEST_F(LevelEnvelopeDocTest, ServerSegmentFillsInAsItIsPlayedThenSavedAndIsKeptForTheSession) {
  ConnectToSim();
  CKestrunePlay5Doc& doc = *h_->doc;
  const std::shared_ptr<const LevelEnvelope> envelope = doc.GetLevelEnvelope(*doc.GetEntry(0));
  ASSERT_NE(envelope, nullptr);
  EXPECT_EQ(envelope->KnownCount(), 0u) << "a server's segment is not fetched for its envelope";

  // 1.5 s played from 2 s: the steps it covered whole become known, the others stay unknown.
  const CLoggerSegmentEntry stretch = doc.GetEntry(0)->MakeSubEntry(2000, 1500);
  doc.SelectPanelEntry(&stretch);
  doc.PlayPanelSelection();
  ASSERT_TRUE(Poll([&] { return doc.GetMachineState() == PlaySave::PLAYING; }));
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_TRUE(Poll([&] {
    doc.CollectLevelEnvelopes();
    return envelope->KnownCount() >= 10;
  }));
  EXPECT_LE(CheckKnown(*envelope, expected_), 15u);
  for (const LevelEnvelope::StepRange& range : envelope->KnownRanges()) {
    EXPECT_GE(range.first, 20u);
    EXPECT_LE(range.end, 35u);
  }

  // Saved whole: every step known.
  doc.GetCueList().Add(doc.GetEntry(0)->MakeSubEntry(0, CLoggerSegmentEntry::kToEnd));
  ASSERT_TRUE(doc.SaveCueListTo(scratch_.Path("saved.ap3")));
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_TRUE(Poll([&] {
    doc.CollectLevelEnvelopes();
    return envelope->IsComplete();
  }));
  EXPECT_EQ(CheckKnown(*envelope, expected_), expected_.size());

  // The index read anew (its segments made again): the segment's envelope is there at once.
  h_->host.AnswerOpenArchive(ChooseDates("Levels", 1, 1));
  doc.OnOpenArchive();
  ASSERT_EQ(doc.GetSegmentCount(), 0u);
  ASSERT_TRUE(Poll([&] { return doc.GetSegmentCount() == 1; }));
  EXPECT_EQ(doc.GetLevelEnvelope(*doc.GetEntry(0)), envelope);
}

TEST_F(LevelEnvelopeDocTest, LocalFileSegmentIsMeasuredOnTheWorkerWhenAskedFor) {
  h_ = std::make_unique<DocHarness>();
  h_->FinishStartup();
  CKestrunePlay5Doc& doc = *h_->doc;
  ASSERT_TRUE(doc.OpenDocumentFile(archive_));
  ASSERT_TRUE(h_->RunUntilSettled());
  ASSERT_EQ(doc.GetSegmentCount(), 1u);
  std::shared_ptr<const LevelEnvelope> envelope;
  ASSERT_TRUE(Poll([&] {
    envelope = doc.GetLevelEnvelope(*doc.GetEntry(0));
    return envelope->IsComplete();
  }));
  EXPECT_EQ(CheckKnown(*envelope, expected_), expected_.size());
  // A stretch of the segment (a cue entry shown in the panel) has the segment's envelope.
  EXPECT_EQ(doc.GetLevelEnvelope(doc.GetEntry(0)->MakeSubEntry(1000, 2000)), envelope);
}

}  // namespace
