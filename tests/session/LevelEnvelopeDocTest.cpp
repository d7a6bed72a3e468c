// The document's level envelopes against the fixture of known loud and silent stretches: a
// server's segment fills in as a stretch of it is played and all of it once it is saved, and is
// still there (the same envelope) after the index was read anew; a local archive file's segment
// is measured on the worker as soon as it is asked for. Every step known agrees with the file
// measured directly. Sound goes to the null device.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "audio/LevelScan.h"
#include "audio/SoundActivity.h"
#include "cuelist/PlaySave.h"
#include "tests/audio/AlsaCapture.h"
#include "tests/session/DocumentHarness.h"
#include "tests/support/LevelFixture.h"

using namespace kestrune;

namespace {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;

const levelfixture::Format& kFormat = levelfixture::kFormats[0];
// Sound from 1 s to 3 s and from 65 s to 67 s.
const std::vector<mp3fixture::Stretch> kLongStretches = {{1, 0}, {2, 0.5}, {62, 0}, {2, 0.5}, {1, 0}};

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
  // Runs the document's polls, as the panel's timer does, until its sound search has ended.
  bool SearchEnds(CKestrunePlay5Doc& doc) {
    return Poll([&] {
      doc.CollectLevelEnvelopes();
      return !doc.SoundSearchWaiting();
    });
  }

  // The simulator serves the fixture (archive "Levels") and a long entry whose two stretches of
  // sound lie more than one fetched piece apart (archive "Long").
  void ConnectToSim() {
    std::filesystem::create_directories(scratch_.Path("archives/Levels"));
    std::filesystem::copy_file(levelfixture::Mp3(kFormat), scratch_.Path("archives/Levels/2026-12-01_10-00-00.mp3"));
    const std::string longMp3 =
        mp3fixture::MakeStretches("levels-long-16k", 16000, 1, kLongStretches, "--cbr -b 16 -m m");
    ASSERT_FALSE(longMp3.empty()) << "sox or lame failed";
    std::filesystem::create_directories(scratch_.Path("archives/Long"));
    std::filesystem::copy_file(longMp3, scratch_.Path("archives/Long/2026-12-01_10-00-00.mp3"));
    scratch_.Write("users.txt", "operator:secret\n");
    sim_ = std::make_unique<simtest::SimProcess>(
        scratch_.Path(""),
        std::vector<std::string>{"--archives", scratch_.Path("archives"), "--users", scratch_.Path("users.txt")});
    ConnectNewDoc();
  }

  // A document of its own (envelopes it has not measured yet) on the simulator started.
  void ConnectNewDoc(const char* archive = "Levels") {
    h_ = std::make_unique<DocHarness>();
    h_->FinishStartup();
    h_->host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim_->Port())));
    h_->host.AnswerOpenArchive(ChooseDates(archive, 1, 1));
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

// Next / Previous sound before the envelope is known: the search waits for the worker (its
// steps reach the envelope only at the panel's next collect, so the search always waits here),
// then places the caret at the stretch of sound, which spans 1 s to 5 s of the fixture (the
// 1 s pause inside it is shorter than the gap that splits stretches).
std::vector<int> Carets(const HeadlessHost& host) {
  std::vector<int> carets;
  for (const HostCall& call : host.Calls()) {
    if (call.kind == HostCall::kCaret) carets.push_back(call.number);
  }
  return carets;
}

TEST_F(LevelEnvelopeDocTest, NextAndPreviousSoundWaitForALocalFilesEnvelopeThenPlaceTheCaret) {
  const uint16_t threshold = SilenceThresholdMagnitude(kDefaultSilenceThresholdDb);
  struct Case {
    bool next;
    uint32_t caret;
    std::optional<uint32_t> start;
  };
  for (const Case& c : {Case{true, 0, 1000}, Case{false, 5500, 1000}, Case{true, 1000, std::nullopt}}) {
    SCOPED_TRACE(std::string(c.next ? "next" : "previous") + " from " + std::to_string(c.caret));
    h_ = std::make_unique<DocHarness>();
    h_->FinishStartup();
    CKestrunePlay5Doc& doc = *h_->doc;
    ASSERT_TRUE(doc.OpenDocumentFile(archive_));
    ASSERT_TRUE(h_->RunUntilSettled());
    const CLoggerSegmentEntry& entry = *doc.GetEntry(0);
    const auto envelope = doc.GetLevelEnvelope(entry);
    h_->host.ClearCalls();
    EXPECT_EQ(doc.FindSound(envelope, entry.GetOffset(), entry.GetLength(), c.caret, c.next, threshold), std::nullopt);
    ASSERT_TRUE(doc.SoundSearchWaiting());
    ASSERT_TRUE(SearchEnds(doc));
    EXPECT_TRUE(envelope->IsComplete());
    const std::vector<int> carets = Carets(h_->host);
    if (c.start) {
      ASSERT_EQ(carets.size(), 1u);
      EXPECT_NEAR(carets[0], int(*c.start), 100);
    } else {
      EXPECT_TRUE(carets.empty());
    }
  }
}

TEST_F(LevelEnvelopeDocTest, AWaitingSoundSearchIsCancelledOrFailsWithoutMovingTheCaret) {
  const uint16_t threshold = SilenceThresholdMagnitude(kDefaultSilenceThresholdDb);
  h_ = std::make_unique<DocHarness>();
  h_->FinishStartup();
  CKestrunePlay5Doc& doc = *h_->doc;
  ASSERT_TRUE(doc.OpenDocumentFile(archive_));
  ASSERT_TRUE(h_->RunUntilSettled());
  const CLoggerSegmentEntry& entry = *doc.GetEntry(0);

  // Cancelled (another entry shown): the envelope fills in, the caret stays.
  auto envelope = doc.GetLevelEnvelope(entry);
  h_->host.ClearCalls();
  (void)doc.FindSound(envelope, entry.GetOffset(), entry.GetLength(), 0, true, threshold);
  ASSERT_TRUE(doc.SoundSearchWaiting());
  doc.CancelSoundSearch();
  ASSERT_TRUE(Poll([&] {
    doc.CollectLevelEnvelopes();
    return envelope->IsComplete();
  }));
  EXPECT_TRUE(Carets(h_->host).empty());

  // A file damaged after its index was read: the worker cannot measure it, the status line
  // says why.
  const std::string damaged = scratch_.Path("damaged.ap3");
  ASSERT_TRUE(levelfixture::WriteArchive(kFormat, damaged));
  h_ = std::make_unique<DocHarness>();
  h_->FinishStartup();
  CKestrunePlay5Doc& other = *h_->doc;
  ASSERT_TRUE(other.OpenDocumentFile(damaged));
  ASSERT_TRUE(h_->RunUntilSettled());
  std::filesystem::resize_file(damaged, 100);
  const CLoggerSegmentEntry& bad = *other.GetEntry(0);
  envelope = other.GetLevelEnvelope(bad);
  h_->host.ClearCalls();
  (void)other.FindSound(envelope, bad.GetOffset(), bad.GetLength(), 0, true, threshold);
  ASSERT_TRUE(SearchEnds(other));
  EXPECT_TRUE(Carets(h_->host).empty());
  EXPECT_EQ(h_->host.GetStatusText().rfind("The sound ahead could not be measured: ", 0), 0u)
      << h_->host.GetStatusText();

  // Searched again, and from the other end: the worker is asked again and its failure reported
  // as well, rather than the search waiting for a job nobody runs.
  for (const bool next : {true, false}) {
    h_->host.ClearCalls();
    (void)other.FindSound(envelope, bad.GetOffset(), bad.GetLength(), next ? 0 : 5000, next, threshold);
    ASSERT_TRUE(SearchEnds(other));
    EXPECT_TRUE(Carets(h_->host).empty());
    const std::vector<std::string> texts = h_->host.Texts(HostCall::kStatusText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("The sound ahead could not be measured: ", 0), 0u) << texts[0];
  }
}

// A server entry not played: the stretch is fetched on a connection of the search's own, its
// levels fill the envelope (as the file gives them) and the caret goes to the stretch.
TEST_F(LevelEnvelopeDocTest, NextAndPreviousSoundFetchAServerEntryAheadThenPlaceTheCaret) {
  const uint16_t threshold = SilenceThresholdMagnitude(kDefaultSilenceThresholdDb);
  ConnectToSim();
  struct Case {
    const char* archive;
    bool next;
    uint32_t caret;
    int start;
    size_t maxKnownSteps;  // the pieces stop at the one that holds the stretch
  };
  // The long entry's stretches lie one and three pieces in, forward and back.
  for (const Case& c :
       {Case{"Levels", true, 0, 1000, 70}, Case{"Levels", false, 5500, 1000, 70}, Case{"Long", true, 0, 1000, 300},
        Case{"Long", true, 4000, 65000, 680}, Case{"Long", false, 64000, 1000, 640}}) {
    SCOPED_TRACE(std::string(c.archive) + (c.next ? " next" : " previous") + " from " + std::to_string(c.caret));
    ConnectNewDoc(c.archive);
    CKestrunePlay5Doc& doc = *h_->doc;
    const CLoggerSegmentEntry& entry = *doc.GetEntry(0);
    const std::shared_ptr<const LevelEnvelope> envelope = doc.GetLevelEnvelope(entry);
    h_->host.ClearCalls();
    EXPECT_EQ(doc.FindSound(envelope, entry.GetOffset(), entry.GetLength(), c.caret, c.next, threshold), std::nullopt);
    ASSERT_TRUE(doc.SoundSearchWaiting());
    ASSERT_TRUE(SearchEnds(doc));
    const std::vector<int> carets = Carets(h_->host);
    ASSERT_EQ(carets.size(), 1u) << h_->host.GetStatusText();
    EXPECT_NEAR(carets[0], c.start, 100);
    EXPECT_LE(envelope->KnownCount(), c.maxKnownSteps);
    if (c.archive == std::string("Levels")) {
      EXPECT_GT(CheckKnown(*envelope, expected_), 0u);
    }
    EXPECT_EQ(doc.GetMachineState(), PlaySave::IDLE) << "the player's own connection is left alone";
  }
}

TEST_F(LevelEnvelopeDocTest, AFetchAheadThatFailsOrIsCancelledMovesNothing) {
  const uint16_t threshold = SilenceThresholdMagnitude(kDefaultSilenceThresholdDb);
  ConnectToSim();
  CKestrunePlay5Doc& doc = *h_->doc;
  const CLoggerSegmentEntry& entry = *doc.GetEntry(0);
  const std::shared_ptr<const LevelEnvelope> envelope = doc.GetLevelEnvelope(entry);

  // Cancelled (another entry shown): nothing moves.
  h_->host.ClearCalls();
  (void)doc.FindSound(envelope, entry.GetOffset(), entry.GetLength(), 0, true, threshold);
  ASSERT_TRUE(doc.SoundSearchWaiting());
  doc.CancelSoundSearch();
  EXPECT_FALSE(doc.SoundSearchWaiting());
  doc.CollectLevelEnvelopes();
  EXPECT_TRUE(Carets(h_->host).empty());

  // The server can no longer read the segment's audio: the status line says so.
  std::filesystem::remove(scratch_.Path("archives/Levels/2026-12-01_10-00-00.mp3"));
  (void)doc.FindSound(envelope, entry.GetOffset(), entry.GetLength(), 0, true, threshold);
  ASSERT_TRUE(SearchEnds(doc));
  EXPECT_TRUE(Carets(h_->host).empty());
  EXPECT_EQ(h_->host.GetStatusText().rfind("The sound ahead could not be fetched: ", 0), 0u)
      << h_->host.GetStatusText();
  EXPECT_EQ(envelope->KnownCount(), 0u);
}

}  // namespace
