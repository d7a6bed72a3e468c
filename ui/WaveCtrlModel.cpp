/*
 * Keeps the caret and the selection in pixels and maps them to values through scale_, values per
 * pixel, which UpdateScale recomputes on each change of width or range. Mouse and key handlers
 * move these pixels and return a WaveCtrlNotice naming the notifications to send. Minute ticks and
 * the spoken text are derived from the same state.
 */
#include "ui/WaveCtrlModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/AbsoluteTime.h"

namespace kestrune {

int LocalSecondsField(int64_t calendarSeconds) {
  AbsoluteTime local;
  if (local.SetTimeT(calendarSeconds)) {
    return local.GetSecond();
  }
  // Otherwise the remainder modulo 60 is used, kept non-negative: -1 gives 59.
  return static_cast<int>(((calendarSeconds % 60) + 60) % 60);
}

void WaveCtrlModel::Create(int width) {
  width_ = std::max(width, 0);
  caretX_ = 0;
  // Only a range end still at 0 is replaced, so a SetRange made before Create survives.
  if (rangeEnd_ == 0) {
    rangeEnd_ = static_cast<uint32_t>(width_);
  }
  UpdateScale();
}

void WaveCtrlModel::Resize(int width) {
  width_ = std::max(width, 0);
  UpdateScale();
}

void WaveCtrlModel::SetRange(uint32_t start, uint32_t end) {
  rangeStart_ = start;
  rangeEnd_ = end;
  UpdateScale();
}

void WaveCtrlModel::SetTimeInfo(int64_t startTime, uint32_t durationMs) {
  startTime_ = startTime;
  durationMs_ = durationMs;
}

void WaveCtrlModel::UpdateScale() {
  // A control without width has no scale; every conversion then lands on the range start.
  const uint32_t span = rangeEnd_ - rangeStart_;
  // For example, a range of 0 to 60000 on 600 pixels gives 100 values per pixel.
  scale_ = width_ > 0 ? static_cast<double>(span) / width_ : 0.0;
}

int WaveCtrlModel::ClampPixel(int x) const { return std::clamp(x, 0, width_); }

uint32_t WaveCtrlModel::PixelToValue(int x) const {
  if (Degenerate()) {
    return rangeStart_;
  }
  const double offset = std::floor(ClampPixel(x) * scale_ + 0.5);
  return rangeStart_ + static_cast<uint32_t>(std::min(offset, 4294967295.0));
}

int WaveCtrlModel::ValueToPixel(uint32_t value) const {
  if (Degenerate() || value < rangeStart_) {
    return 0;
  }
  // At 100 values per pixel, 15049 maps to floor(150.49 + 0.5) = 150 and 15050 maps to 151; pixel
  // 150 maps back to 15000.
  const double pixel = std::floor(static_cast<double>(value - rangeStart_) / scale_ + 0.5);
  return pixel >= width_ ? width_ : static_cast<int>(pixel);
}

bool WaveCtrlModel::SetCursorValue(uint32_t value) {
  const int x = ValueToPixel(value);
  // The comparison is in pixels, so a value change within one pixel reports no move.
  if (x == caretX_) {
    return false;
  }
  caretX_ = x;
  return true;
}

WaveCtrlNotice WaveCtrlModel::SetSelectionPixels(int a, int b) {
  anchor_ = ClampPixel(a);
  // A zero-length range has nothing to select: the selection stays a position.
  end_ = Degenerate() ? anchor_ : ClampPixel(b);
  WaveCtrlNotice notice;
  notice.selectionSet = true;
  notice.selectionNotEmpty = anchor_ != end_;
  return notice;
}

WaveCtrlNotice WaveCtrlModel::SetSelectionValues(uint32_t a, uint32_t b) {
  a = std::max(a, rangeStart_);
  b = std::min(b, rangeEnd_);
  return SetSelectionPixels(ValueToPixel(a), ValueToPixel(b));
}

bool WaveCtrlModel::GetSelection(uint32_t& start, uint32_t& end) const {
  start = PixelToValue(SelectionLeft());
  end = PixelToValue(SelectionRight());
  // Below one value per pixel, neighbouring pixels round to the same value, so a pixel selection
  // can still be empty here.
  return HasSelection() && start != end;
}

WaveCtrlNotice WaveCtrlModel::Press(int x, uint32_t tickMs) {
  pressTickMs_ = tickMs;
  dragging_ = true;
  caretX_ = ClampPixel(x);
  WaveCtrlNotice notice = SetSelectionPixels(caretX_, caretX_);
  notice.caretMoved = true;
  return notice;
}

WaveCtrlNotice WaveCtrlModel::Move(int x, uint32_t tickMs) {
  if (!dragging_) {
    return {};
  }
  x = std::max(x, 0);
  const int64_t distance = std::abs(int64_t{anchor_} - x);
  // Unsigned subtraction keeps elapsed time right across a clock wrap. For example, after a press
  // at x 100 at time 1000, a move to 104 at 1200 is ignored, while the same move at 1400 selects
  // 100 to 104.
  if (distance <= kClickSlopPixels && tickMs - pressTickMs_ <= kClickMs) {
    return {};
  }
  // The caret follows the mouse but never leaves the control: a caret right of it would
  // stand for a value past the end of the entry.
  caretX_ = ClampPixel(x);
  WaveCtrlNotice notice = SetSelectionPixels(anchor_, x);
  notice.caretMoved = true;
  return notice;
}

WaveCtrlNotice WaveCtrlModel::Release(int x) {
  dragging_ = false;
  WaveCtrlNotice notice;
  // A release right of the control leaves the caret where the last move put it and sends no
  // position.
  if (x <= width_) {
    caretX_ = std::max(x, 0);
    notice.caretMoved = true;
    notice.positionSet = true;
  }
  return notice;
}

WaveCtrlNotice WaveCtrlModel::DoubleClick() { return SetSelectionPixels(0, width_); }

WaveCtrlNotice WaveCtrlModel::Key(Step step, bool extend) {
  int x = caretX_;
  const uint32_t value = GetCursorValue();
  switch (step) {
    case Step::kStart: x = 0; break;
    case Step::kEnd: x = width_; break;
    case Step::kBack:
      // The step never goes below the range start. With 6000 values per pixel, a 1000-value step
      // rarely changes the pixel, so the caret moves one pixel instead.
      x = ValueToPixel(value - std::min(value - rangeStart_, kKeyStepMs));
      if (x == caretX_) x = caretX_ - 1;
      break;
    case Step::kForward:
      x = ValueToPixel(value + std::min(rangeEnd_ - std::min(value, rangeEnd_), kKeyStepMs));
      if (x == caretX_) x = caretX_ + 1;
      break;
  }
  x = ClampPixel(x);
  // Without extend, the anchor is the new caret, giving an empty selection; with it, an existing
  // anchor is kept, or else the old caret becomes the anchor.
  const int anchor = !extend ? x : (HasSelection() ? anchor_ : caretX_);
  const bool moved = x != caretX_;
  caretX_ = x;
  WaveCtrlNotice notice = SetSelectionPixels(anchor, x);
  notice.caretMoved = moved;
  notice.positionSet = !extend;
  return notice;
}

namespace {

std::string SpokenTime(uint32_t ms) {
  // Rounds to whole seconds: 12499 gives 00:12, and 3725000 gives 1:02:05.
  const uint32_t seconds = static_cast<uint32_t>((uint64_t{ms} + 500) / 1000);
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
  }
  return text;
}

}  // namespace

std::string WaveCtrlModel::AccessibleText() const {
  std::string text = "Caret " + SpokenTime(GetCursorValue() - rangeStart_);
  uint32_t start = 0;
  uint32_t end = 0;
  if (GetSelection(start, end)) {
    text += "; selection " + SpokenTime(start - rangeStart_) + " to " + SpokenTime(end - rangeStart_);
  }
  return text;
}

uint32_t WaveCtrlModel::TickStepMinutes(uint32_t durationMs, int width) {
  if (width <= 0) {
    return 1;
  }
  // Minutes per kMinTickGapPixels.
  const double needed = static_cast<double>(durationMs) * kMinTickGapPixels / (60000.0 * width);
  for (const uint32_t step : {1u, 2u, 5u, 10u, 15u, 30u, 60u, 120u, 180u, 360u, 720u, 1440u}) {
    if (step >= needed) {
      return step;
    }
  }
  // Past a day the step is whole days: needing 3000 minutes gives 3 days, or 4320.
  return static_cast<uint32_t>(std::ceil(needed / 1440.0)) * 1440u;
}

std::vector<int> WaveCtrlModel::MinuteTicks() const {
  std::vector<int> ticks;
  const uint32_t minutes = durationMs_ / 60000;
  if (minutes == 0 || width_ <= 0) {
    return ticks;
  }
  const int64_t s = LocalSecondsField(startTime_);
  const uint32_t step = TickStepMinutes(durationMs_, width_);
  ticks.reserve(minutes / step + 1);
  for (uint32_t k = 0; k < minutes; k += step) {
    // (s + 60 k) seconds stay below the duration, so every tick lies inside the control.
    const int64_t x = int64_t{width_} * (s + 60 * int64_t{k}) * 1000 / durationMs_;
    ticks.push_back(static_cast<int>(x));
  }
  return ticks;
}

}  // namespace kestrune
