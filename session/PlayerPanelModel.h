// The player panel without its widgets: the volume slider's scale, the position/selection
// text, the entry to play from the waveform's selection, and the caret that follows playback.
//
// Times: a waveform value v (milliseconds into the entry) stands for the entry's start plus
// (v + 500) / 1000 seconds. Local-time texts: the long form of date and time comes from the
// formatter given at construction (the windows use the locale's long format); the rest uses
// "%H:%M:%S". A time that cannot be turned into local time gives an empty text, never a fault.
//
// Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestrune {

class PlayerPanelModel {
 public:
  static constexpr uint32_t kSliderMax = 65535;
  static constexpr uint32_t kMinPlayLengthMs = 200;
  static constexpr uint32_t kToEnd = 0xFFFFFFFF;

  // The long form of a local date and time (calendar seconds); empty when it cannot be told.
  using LongFormatter = std::function<std::string(int64_t seconds)>;

  explicit PlayerPanelModel(LongFormatter longForm);

  // The volume slider: position 0 (top) is 100 %, kSliderMax (bottom) 0 %.
  static int SliderPosition(int volumePercent);
  // Nothing for a position past the bottom.
  static std::optional<int> VolumeFromSlider(int position);

  // Length of the entry to play for the waveform's selection (start, end, notEmpty): the
  // selection when it is at least 200 ms long, else to the end of the entry.
  static uint32_t PlayLength(uint32_t start, uint32_t end, bool notEmpty);

  // "%H:%M:%S" of local time; empty when it cannot be told.
  static std::string LocalTime(int64_t seconds);

  // The elapsed and remaining time of what plays, beside the date and time while playing:
  // "00:12.4 / -00:47.6" (minutes, seconds and tenths; elapsed tenths cut, remaining ones
  // rounded up, so the two add up to the length).
  static std::string PlayTimes(uint32_t elapsedMs, uint32_t remainingMs);
  // Where what plays from `start` ends: the selection's end when it is played as a selection
  // (PlayLength), else the entry's end.
  static uint32_t PlayEnd(uint32_t start, uint32_t selectionEnd, bool selectionNotEmpty, uint32_t entryLength);

  // --- The text line --------------------------------------------------------------------
  // An entry starting at `seconds` is shown: the text tells times within it from now on.
  void SetEntryStart(int64_t seconds);
  int64_t GetEntryStart() const { return entryStart_; }
  // No entry is shown any more: the text becomes empty and stays so until the next entry (the
  // waveform still holds the old entry's caret and selection, which stand for nothing now).
  void Clear();
  // A selection (start, end): the long form of the start, the time of the end and the span.
  // False (nothing changes) while no entry is shown.
  bool ShowSelection(uint32_t start, uint32_t end);
  // A plain position; false when the second shown did not change (the text stays) or no entry
  // is shown.
  bool ShowValue(uint32_t value);
  const std::string& GetText() const { return text_; }
  // The text shows a selection: the Add button is enabled exactly then.
  bool ShowsSelection() const { return showsSelection_; }

  // --- The caret during playback (the 50 ms poll) -------------------------------------------
  struct PollResult {
    bool moveCaret = false;  // set the caret to `caret`
    uint32_t caret = 0;      // while playing: where the playback is (the playhead)
    uint32_t start = 0;      // while playing: where it started
    uint32_t elapsedMs = 0;  // while playing: how long it has played
    bool showValue = false;     // the text shows `caret` as a position
    bool showSelection = false;  // the text shows the selection (or the caret) again
  };
  // One tick: `playing` as the hints left it, the caret and selection now, the player's played
  // time in ms. Nothing while no entry is shown. A played time that went back (the player
  // started again: a click while playing plays from there) counts from 0 again.
  PollResult Poll(bool playing, uint32_t caret, bool selectionNotEmpty, uint32_t selectionStart, uint32_t playedMs);
  // Forget the captured base (a new entry or selection).
  void DropBase() { baseCaptured_ = false; }
  bool IsBaseCaptured() const { return baseCaptured_; }

 private:
  int64_t TimeOf(uint32_t value) const { return entryStart_ + (static_cast<int64_t>(value) + 500) / 1000; }

  LongFormatter longForm_;
  int64_t entryStart_ = 0;
  bool hasEntry_ = false;
  int64_t lastShown_ = 0;
  std::string text_;
  bool showsSelection_ = false;
  bool baseCaptured_ = false;
  uint32_t caretAtStart_ = 0;
  uint32_t positionBase_ = 0;
};

}  // namespace kestrune
