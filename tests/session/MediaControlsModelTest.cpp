// What the desktop's media controls mean and report, over a document with a real index.
#include "session/MediaControlsModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session/MomentLink.h"
#include "tests/session/DocumentHarness.h"

using namespace kestrune;

namespace {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;
using documenttest::SimArchives;
using Status = MediaControlsModel::Status;

class MediaControlsModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = archives_.Start();
    h_.FinishStartup();
    h_.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim_->Port())));
    h_.host.AnswerOpenArchive(ChooseDates("Studio", 1, 6));
    h_.doc->OnFileConnect();
    ASSERT_TRUE(h_.RunUntilSettled());
    ASSERT_EQ(h_.doc->GetSegmentCount(), 6u);
  }

  SimArchives archives_;
  std::unique_ptr<simtest::SimProcess> sim_;
  DocHarness h_;
};

TEST_F(MediaControlsModelTest, NextPreviousAndMetadataFollowTheSelectedRow) {
  MediaControlsModel model(*h_.doc);
  MediaControlsModel::View view;
  EXPECT_EQ(model.NextRow(), std::optional<size_t>(0));
  EXPECT_FALSE(model.PreviousRow());
  MediaControlsModel::State state = model.Snapshot(view);
  EXPECT_EQ(state.metadata.trackId, MediaControlsModel::kNoTrack);
  EXPECT_TRUE(state.metadata.title.empty());
  EXPECT_TRUE(state.canPlay && state.canGoNext && !state.canGoPrevious && !state.canPause);
  EXPECT_EQ(state.status, Status::kStopped);

  h_.doc->ShowMoment(2, 1500);
  view.showsEntry = true;
  view.caretMs = 1500;
  state = model.Snapshot(view);
  EXPECT_EQ(state.metadata.trackId, "/org/kestrune/ArchivePlayer/row/2");
  EXPECT_EQ(state.metadata.title, "2026-12-01 23:00:00");
  EXPECT_EQ(state.metadata.album, "Studio");
  EXPECT_EQ(state.metadata.lengthUs, int64_t{h_.doc->GetEntry(2)->GetLength()} * 1000);
  EXPECT_EQ(state.positionUs, 1'500'000);
  const Result<MomentLink> url = MomentLink::Parse(state.metadata.url);
  ASSERT_TRUE(url) << state.metadata.url << ": " << url.Reason();
  EXPECT_EQ(url->momentMs, h_.doc->GetEntry(2)->GetStartTime().GetTimeT() * 1000);
  EXPECT_EQ(model.NextRow(), std::optional<size_t>(3));
  EXPECT_EQ(model.PreviousRow(), std::optional<size_t>(1));

  h_.doc->ShowMoment(5, 0);
  EXPECT_FALSE(model.NextRow());
  EXPECT_FALSE(model.Snapshot(view).canGoNext);
}

TEST_F(MediaControlsModelTest, PauseLastsWhileItsEntryStaysAndNothingPlays) {
  MediaControlsModel model(*h_.doc);
  MediaControlsModel::View view;
  view.showsEntry = true;
  h_.doc->ShowMoment(1, 0);
  const auto status = [&](bool playing) {
    view.playing = playing;
    model.Observe(view);
    return model.Snapshot(view).status;
  };
  EXPECT_EQ(status(true), Status::kPlaying);
  model.Paused();
  // The playback winds down after Pause: still paused, not a new start.
  EXPECT_EQ(status(true), Status::kPlaying);
  EXPECT_EQ(status(false), Status::kPaused);
  EXPECT_EQ(status(false), Status::kPaused);
  EXPECT_EQ(status(true), Status::kPlaying);   // Play goes on
  EXPECT_EQ(status(false), Status::kStopped);  // and a later end is a stop
  model.Paused();
  EXPECT_EQ(status(false), Status::kPaused);
  h_.doc->ShowMoment(2, 0);  // another row
  EXPECT_EQ(status(false), Status::kStopped);
  h_.doc->ShowMoment(1, 0);
  model.Paused();
  model.Stopped();
  EXPECT_EQ(status(false), Status::kStopped);
}

TEST(MediaControlsModelChanges, NamesWhatChangedAndNoticesJumps) {
  MediaControlsModel::State a;
  MediaControlsModel::State b = a;
  EXPECT_TRUE(MediaControlsModel::Changed(a, b).empty());
  b.status = Status::kPlaying;
  b.metadata.title = "2026-12-01 09:00:00";
  b.canPause = true;
  b.volumePercent = 40;
  b.positionUs = 5'000'000;
  EXPECT_EQ(MediaControlsModel::Changed(a, b),
            (std::vector<std::string>{"PlaybackStatus", "Metadata", "CanPause", "Volume"}));

  struct Case {
    Status before;
    Status after;
    int64_t fromUs;
    int64_t toUs;
    int64_t elapsedUs;
    bool jumped;
  };
  const Case cases[] = {
      {Status::kPlaying, Status::kPlaying, 1'000'000, 1'200'000, 200'000, false},  // played on
      {Status::kPlaying, Status::kPlaying, 1'000'000, 9'000'000, 200'000, true},   // a jump within the entry
      {Status::kStopped, Status::kStopped, 1'000'000, 1'500'000, 200'000, false},  // the caret nudged
      {Status::kStopped, Status::kStopped, 1'000'000, 4'000'000, 200'000, true},   // the caret moved far
      {Status::kStopped, Status::kPlaying, 1'000'000, 1'000'000, 200'000, false},  // Play from the caret
  };
  for (const Case& c : cases) {
    MediaControlsModel::State before;
    before.status = c.before;
    before.positionUs = c.fromUs;
    MediaControlsModel::State after = before;
    after.status = c.after;
    after.positionUs = c.toUs;
    EXPECT_EQ(MediaControlsModel::Jumped(before, after, c.elapsedUs), c.jumped) << c.fromUs << " -> " << c.toUs;
  }
  // Another track is no jump: its metadata tells.
  MediaControlsModel::State other = a;
  other.metadata.trackId = "/org/kestrune/ArchivePlayer/row/3";
  other.positionUs = 9'000'000;
  EXPECT_FALSE(MediaControlsModel::Jumped(a, other, 0));
}

}  // namespace
