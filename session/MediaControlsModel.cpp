/*
 * Turns the document's selected segment and the windows' View into the State the media-control bus
 * publishes, and compares two States to decide what to announce. The only state kept is the entry
 * Pause stopped in and whether the last observed view was playing. Paused and Stopped set or clear
 * the paused entry, Observe clears it when playback starts, and Snapshot reads it to tell Paused
 * from Stopped.
 */
#include "session/MediaControlsModel.h"

#include <cstdlib>

#include "session/CKestrunePlay5Doc.h"
#include "session/MomentTime.h"

namespace kestrune {

namespace {

// One second in microseconds: Jumped accepts drift up to this much before it announces a new
// position.
constexpr int64_t kJumpUs = 1'000'000;
// "YYYY-MM-DD HH:MM:SS" of the local form.
constexpr size_t kSecondsText = 19;

}  // namespace

std::string_view MediaControlsModel::StatusText(Status status) {
  switch (status) {
    case Status::kPlaying: return "Playing";
    case Status::kPaused: return "Paused";
    case Status::kStopped: break;
  }
  return "Stopped";
}

void MediaControlsModel::Observe(const View& view) {
  // Only a change from not playing to playing counts; a view that stays playing leaves the pause
  // alone.
  if (view.playing && !wasPlaying_) pausedIn_ = nullptr;
  wasPlaying_ = view.playing;
}

void MediaControlsModel::Paused() {
  pausedIn_ = document_.GetSegmentSelection();
  // The playback Pause stopped may still be winding down: its end is no new start.
  wasPlaying_ = true;
}

std::optional<size_t> MediaControlsModel::SelectedRow() const {
  const CLoggerSegmentEntry* selected = document_.GetSegmentSelection();
  if (selected == nullptr) return std::nullopt;
  // Compares entry pointers row by row. A selection that is no longer among the document's rows
  // gives no row.
  for (size_t row = 0; row < document_.GetSegmentCount(); ++row) {
    if (document_.GetEntry(row) == selected) return row;
  }
  return std::nullopt;
}

namespace {

std::optional<size_t> After(std::optional<size_t> row, size_t count) {
  // With three rows: no selection gives row 0, row 1 gives 2, and row 2 gives nothing. An empty
  // list gives nothing.
  if (!row) return count > 0 ? std::optional<size_t>(0) : std::nullopt;
  return *row + 1 < count ? std::optional<size_t>(*row + 1) : std::nullopt;
}

std::optional<size_t> Before(std::optional<size_t> row) {
  return row && *row > 0 ? std::optional<size_t>(*row - 1) : std::nullopt;
}

}  // namespace

std::optional<size_t> MediaControlsModel::NextRow() const { return After(SelectedRow(), document_.GetSegmentCount()); }

std::optional<size_t> MediaControlsModel::PreviousRow() const { return Before(SelectedRow()); }

MediaControlsModel::State MediaControlsModel::Snapshot(const View& view) const {
  State state;
  const CLoggerSegmentEntry* selected = document_.GetSegmentSelection();
  if (view.playing) {
    state.status = Status::kPlaying;
  } else if (pausedIn_ != nullptr && pausedIn_ == selected) {
    state.status = Status::kPaused;
  }
  // One look for the row: a list may hold 100,000 of them.
  const std::optional<size_t> row = SelectedRow();
  if (row) {
    const CLoggerSegmentEntry& entry = *document_.GetEntry(*row);
    // The start's seconds as milliseconds plus the entry's offset: a start at second 1,000 with
    // offset 250 gives 1,000,250.
    const int64_t startMs = entry.GetStartTime().GetTimeT() * 1000 + entry.GetOffset();
    state.metadata.trackId = kTrackPrefix + std::to_string(*row);
    state.metadata.title = moment_time::FormatLocal(startMs).substr(0, kSecondsText);
    state.metadata.album = document_.GetArchiveName().empty() ? document_.GetTitle() : document_.GetArchiveName();
    state.metadata.lengthUs = static_cast<int64_t>(entry.GetLength()) * 1000;
    state.metadata.url = document_.Moments().LinkTo(startMs);
  }
  state.canGoNext = After(row, document_.GetSegmentCount()).has_value();
  state.canGoPrevious = Before(row).has_value();
  state.canPlay = document_.GetSegmentCount() > 0;
  state.canPause = view.playing;
  // Without a shown entry the position reads 0, not an old caret.
  state.positionUs = view.showsEntry ? static_cast<int64_t>(view.caretMs) * 1000 : 0;
  state.volumePercent = view.volumePercent;
  return state;
}

std::vector<std::string> MediaControlsModel::Changed(const State& before, const State& after) {
  std::vector<std::string> names;
  if (before.status != after.status) names.emplace_back("PlaybackStatus");
  if (before.metadata != after.metadata) names.emplace_back("Metadata");
  if (before.canGoNext != after.canGoNext) names.emplace_back("CanGoNext");
  if (before.canGoPrevious != after.canGoPrevious) names.emplace_back("CanGoPrevious");
  if (before.canPlay != after.canPlay) names.emplace_back("CanPlay");
  if (before.canPause != after.canPause) names.emplace_back("CanPause");
  if (before.volumePercent != after.volumePercent) names.emplace_back("Volume");
  return names;
}

bool MediaControlsModel::Jumped(const State& before, const State& after, int64_t elapsedUs) {
  // A new track starts at its own position; the widget reads it with the metadata.
  if (before.metadata != after.metadata) return false;
  // Elapsed time is added only when both snapshots are playing. For example, 5,000,000 before with
  // 1,000,000 elapsed expects 6,000,000: 6,200,000 is drift, while 8,000,000 is a jump. When not
  // playing, any move over a second counts, such as dragging the caret.
  const bool ran = before.status == Status::kPlaying && after.status == Status::kPlaying;
  const int64_t expected = before.positionUs + (ran ? elapsedUs : 0);
  return std::llabs(after.positionUs - expected) > kJumpUs;
}

}  // namespace kestrune
