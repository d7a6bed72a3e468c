// The desktop's media controls (the keyboard's media keys, the desktop's media widget) without
// the bus that carries them: what the player reports and what the controls mean here.
//
// - Status: "Playing" while playback runs; "Paused" after Pause, for as long as the entry it
//   paused in stays selected and nothing plays (Play goes on from where it stopped); otherwise
//   "Stopped".
// - Next and Previous are the segment list's next and previous row (from none selected, Next
//   is the first row and there is no Previous).
// - Metadata is the selected row's: its date and time as the title ("YYYY-MM-DD HH:MM:SS",
//   local), the archive as album and artist (a local file: its name), its length, and the link
//   of its start (only for a server's archive). Without a selection only the "no track" id.
// - Position is the caret in the shown entry (during playback the caret runs with it).
// A snapshot holds all of it; Changed and Jumped say what the bus must announce between two.
//
// Reads the document; window thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

class CKestrunePlay5Doc;
class CLoggerSegmentEntry;

class MediaControlsModel {
 public:
  enum class Status { kPlaying, kPaused, kStopped };

  static constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
  static constexpr const char* kTrackPrefix = "/org/kestrune/ArchivePlayer/row/";

  struct Metadata {
    std::string trackId = kNoTrack;  // a D-Bus object path
    std::string title;
    std::string album;
    int64_t lengthUs = 0;
    std::string url;

    friend bool operator==(const Metadata&, const Metadata&) = default;
  };

  // What the windows show now.
  struct View {
    bool playing = false;     // playback runs
    bool showsEntry = false;  // the player panel shows an entry
    uint32_t caretMs = 0;     // the caret in that entry
    int volumePercent = 100;
  };

  struct State {
    Status status = Status::kStopped;
    Metadata metadata;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    int64_t positionUs = 0;
    int volumePercent = 100;
  };

  explicit MediaControlsModel(const CKestrunePlay5Doc& document) : document_(document) {}

  static std::string_view StatusText(Status status);

  // Follows the windows: a playback that starts ends a pause. Call it before each Snapshot.
  void Observe(const View& view);
  State Snapshot(const View& view) const;

  // The rows Next and Previous go to; nothing when there is none.
  std::optional<size_t> NextRow() const;
  std::optional<size_t> PreviousRow() const;
  // Pause has stopped the playback with the caret where it was; Stop forgets that.
  void Paused();
  void Stopped() { pausedIn_ = nullptr; }

  // The properties whose values differ between two snapshots (their names on the bus); the
  // position is never among them (a player announces only its jumps).
  static std::vector<std::string> Changed(const State& before, const State& after);
  // The position did not move as playing `elapsedUs` would move it (a jump of more than a
  // second, within the same track): the bus announces the new position.
  static bool Jumped(const State& before, const State& after, int64_t elapsedUs);

 private:
  std::optional<size_t> SelectedRow() const;

  const CKestrunePlay5Doc& document_;
  const CLoggerSegmentEntry* pausedIn_ = nullptr;  // the selection Pause stopped in
  bool wasPlaying_ = false;
};

}  // namespace kestrune
