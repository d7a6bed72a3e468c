#include "session/PlayerPanelModel.h"

#include <ctime>
#include <utility>

PlayerPanelModel::PlayerPanelModel(LongFormatter longForm) : longForm_(std::move(longForm)) {}

int PlayerPanelModel::SliderPosition(int volumePercent) {
  const uint32_t volume = volumePercent < 0 ? 0 : static_cast<uint32_t>(volumePercent);
  const uint32_t down = (kSliderMax * volume) / 100;
  return down > kSliderMax ? 0 : static_cast<int>(kSliderMax - down);
}

std::optional<int> PlayerPanelModel::VolumeFromSlider(int position) {
  const int v = static_cast<int>(kSliderMax) - position;
  if (v < 0) return std::nullopt;
  return static_cast<int>(static_cast<uint16_t>(static_cast<uint32_t>(v) * 100 / kSliderMax));
}

uint32_t PlayerPanelModel::PlayLength(uint32_t start, uint32_t end, bool notEmpty) {
  if (notEmpty && end > start && end - start >= kMinPlayLengthMs) return end - start;
  return kToEnd;
}

std::string PlayerPanelModel::LocalTime(int64_t seconds) {
  const time_t value = static_cast<time_t>(seconds);
  std::tm parts{};
  if (localtime_r(&value, &parts) == nullptr) return {};
  char text[32];
  const size_t n = std::strftime(text, sizeof text, "%H:%M:%S", &parts);
  return std::string(text, n);
}

void PlayerPanelModel::SetEntryStart(int64_t seconds) {
  entryStart_ = seconds;
  hasEntry_ = true;
}

void PlayerPanelModel::Clear() {
  hasEntry_ = false;
  baseCaptured_ = false;
  lastShown_ = 0;
  text_.clear();
  showsSelection_ = false;
}

bool PlayerPanelModel::ShowSelection(uint32_t start, uint32_t end) {
  if (!hasEntry_) return false;
  lastShown_ = 0;
  const int64_t a = TimeOf(start);
  const int64_t b = TimeOf(end);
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
  if (!baseCaptured_) {
    baseCaptured_ = true;
    caretAtStart_ = caret;
    positionBase_ = playedMs;
  } else {
    rel = playedMs < positionBase_ ? 0 : playedMs - positionBase_;
  }
  if (playing) {
    const uint32_t start = selectionNotEmpty ? selectionStart : caretAtStart_;
    result.moveCaret = true;
    result.caret = start + rel;
    result.showValue = true;
  } else if (baseCaptured_) {
    result.moveCaret = true;
    result.caret = caretAtStart_;
    baseCaptured_ = false;
    result.showSelection = true;
  }
  return result;
}
