/*
 * Converts volume percentages and slider positions into each other, picks how much of an entry to
 * play from a selection, formats the time texts, and keeps the panel's text line and the caret
 * that follows playback. SetEntryStart must come first: ShowSelection, ShowValue and Poll do
 * nothing until then, and Clear returns to that state. Poll captures the caret and the player's
 * played time as a base, and later ticks measure playback from it.
 */
#include "session/PlayerPanelModel.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace kestrune {

PlayerPanelModel::PlayerPanelModel(LongFormatter longForm) : longForm_(std::move(longForm)) {}

int PlayerPanelModel::SliderPosition(int volumePercent) {
  // Negative volumes count as 0. For 50 %, down = 65535 * 50 / 100 = 32767, so the position is
  // 32768; a volume whose down exceeds kSliderMax puts the slider at the top.
  const uint32_t volume = volumePercent < 0 ? 0 : static_cast<uint32_t>(volumePercent);
  const uint32_t down = (kSliderMax * volume) / 100;
  return down > kSliderMax ? 0 : static_cast<int>(kSliderMax - down);
}

std::optional<int> PlayerPanelModel::VolumeFromSlider(int position) {
  // Position 32768 gives v = 32767 and 32767 * 100 / 65535 = 49, so the division truncates and 50
  // % comes back as 49 %.
  const int v = static_cast<int>(kSliderMax) - position;
  if (v < 0) return std::nullopt;
  return static_cast<int>(static_cast<uint16_t>(static_cast<uint32_t>(v) * 100 / kSliderMax));
}

uint32_t PlayerPanelModel::PlayLength(uint32_t start, uint32_t end, bool notEmpty) {
  // A 150 ms selection, an empty one, or one whose end is not after its start all play to the end
  // (kToEnd).
  if (notEmpty && end > start && end - start >= kMinPlayLengthMs) return end - start;
  return kToEnd;
}

std::string PlayerPanelModel::LocalTime(int64_t seconds) {
  const time_t value = static_cast<time_t>(seconds);
  std::tm parts{};
  // localtime_r gives null when the seconds cannot be turned into local time; the text is then
  // empty.
  if (localtime_r(&value, &parts) == nullptr) return {};
  char text[32];
  const size_t n = std::strftime(text, sizeof text, "%H:%M:%S", &parts);
  return std::string(text, n);
}

std::string PlayerPanelModel::PlayTimes(uint32_t elapsedMs, uint32_t remainingMs) {
  // Elapsed 12 450 ms gives 124 tenths ("00:12.4"); remaining 47 550 ms gives (47 550 + 99) / 100
  // = 476 tenths ("-00:47.6"). The sum goes through 64 bits so +99 cannot wrap.
  const uint32_t elapsed = elapsedMs / 100;
  const uint32_t remaining = static_cast<uint32_t>((uint64_t(remainingMs) + 99) / 100);
  char text[48];
  std::snprintf(text, sizeof text, "%02u:%02u.%u / -%02u:%02u.%u", elapsed / 600, elapsed / 10 % 60, elapsed % 10,
                remaining / 600, remaining / 10 % 60, remaining % 10);
  return text;
}

uint32_t PlayerPanelModel::PlayEnd(uint32_t start, uint32_t selectionEnd, bool selectionNotEmpty,
                                   uint32_t entryLength) {
  const uint32_t length = PlayLength(start, selectionEnd, selectionNotEmpty);
  // kToEnd from PlayLength means the selection is not played, so playback ends at the entry's
  // length.
  return length == kToEnd ? entryLength : start + length;
}

void PlayerPanelModel::SetEntryStart(int64_t seconds) {
  entryStart_ = seconds;
  hasEntry_ = true;
}

void PlayerPanelModel::Clear() {
  hasEntry_ = false;
  // Dropping the base too makes the next Poll capture afresh once an entry is shown again.
  baseCaptured_ = false;
  lastShown_ = 0;
  text_.clear();
  showsSelection_ = false;
}

bool PlayerPanelModel::ShowSelection(uint32_t start, uint32_t end) {
  if (!hasEntry_) return false;
  // Resetting lastShown_ makes the next ShowValue redraw even within the second shown before the
  // selection.
  lastShown_ = 0;
  const int64_t a = TimeOf(start);
  const int64_t b = TimeOf(end);
  // A span is clamped to 0 when the end lies before the start, and the hours wrap at 24. Start +
  // 10 s and start + 3725 s give span 3715: "[ 01:01:55 ]".
  const int64_t span = b > a ? b - a : 0;
  char spanText[16];
  std::snprintf(spanText, sizeof spanText, "%02d:%02d:%02d", static_cast<int>((span / 3600) % 24),
                static_cast<int>((span / 60) % 60), static_cast<int>(span % 60));
  text_ = longForm_(a) + " - " + LocalTime(b) + " [ " + spanText + " ]";
  showsSelection_ = true;
  return true;
}

bool PlayerPanelModel::ShowValue(uint32_t value) {
  if (!hasEntry_) return false;
  const int64_t t = TimeOf(value);
  // Values 1200 and 1499 both round to entry start + 1 s, so the second call leaves the text as it
  // is.
  if (t == lastShown_) return false;
  lastShown_ = t;
  text_ = longForm_(t);
  showsSelection_ = false;
  return true;
}

PlayerPanelModel::PollResult PlayerPanelModel::Poll(bool playing, uint32_t caret, bool selectionNotEmpty,
                                                    uint32_t selectionStart, uint32_t playedMs) {
  PollResult result;
  if (!hasEntry_) return result;
  uint32_t rel = 0;
  // On the first tick the base is taken and rel stays 0.
  if (!baseCaptured_) {
    baseCaptured_ = true;
    caretAtStart_ = caret;
    positionBase_ = playedMs;
  } else {
    // The player counts from 0 for each stream it starts.
    if (playedMs < positionBase_) positionBase_ = 0;
    // rel is the time played since the base was taken.
    rel = playedMs - positionBase_;
  }
  if (playing) {
    // A non-empty selection plays from its start; otherwise playback runs from the caret captured
    // at the base.
    const uint32_t start = selectionNotEmpty ? selectionStart : caretAtStart_;
    result.moveCaret = true;
    result.caret = start + rel;
    result.start = start;
    result.elapsedMs = rel;
    result.showValue = true;
  } else if (baseCaptured_) {
    result.moveCaret = true;
    result.caret = caretAtStart_;
    baseCaptured_ = false;
    result.showSelection = true;
  }
  return result;
}

}  // namespace kestrune
