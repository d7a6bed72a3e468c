// What the waveform control knows and decides, without any window: the linear mapping
// between pixels of the client area and values (milliseconds into the entry shown), the
// caret and the selection in pixels, the minute ticks, and what a press, a drag step, a
// release or a double-click does to them. CWaveCtrl is the window around it; it forwards the
// mouse here and sends the notifications the returned WaveCtrlNotice asks for.
//
// The selection is empty when anchor and end are equal; its left edge is the smaller of the
// two. A control of zero width, or a range of zero length, maps every value to pixel 0 and
// every pixel to the range start, and its selection is always empty.
//
// Plain value type; main thread by convention.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "segments/LevelEnvelope.h"

namespace kestrune {

// Which notifications an operation asks the window to send, and with what.
struct WaveCtrlNotice {
  bool selectionSet = false;       // send the selection notification (and repaint)
  bool selectionNotEmpty = false;  // its argument: the new selection is not empty
  bool positionSet = false;        // send the position notification
  bool caretMoved = false;         // the caret stands somewhere else now
};

class WaveCtrlModel {
 public:
  // A press followed by moves that stay within this many pixels of the anchor, for no longer
  // than kClickMs, is still a click: a slightly shaky hand does not select anything.
  static constexpr int kClickSlopPixels = 6;
  static constexpr uint32_t kClickMs = 300;

  // The first sizing of the control: the caret goes to the left edge and, while no range was
  // set, the range end becomes the width, so that values equal pixels until SetRange.
  void Create(int width);
  // Later sizings: caret and selection keep their pixels, so the values they stand for change.
  void Resize(int width);
  [[nodiscard]] int Width() const { return width_; }

  void SetRange(uint32_t start, uint32_t end);
  // Start time in calendar seconds and length in milliseconds; used only for the minute ticks.
  void SetTimeInfo(int64_t startTime, uint32_t durationMs);

  // Pixel (clamped into 0..width) to value, rounded to the nearest.
  [[nodiscard]] uint32_t PixelToValue(int x) const;
  // Value to pixel, rounded to the nearest and kept inside 0..width: values before the range
  // start give 0, values past its end the width.
  [[nodiscard]] int ValueToPixel(uint32_t value) const;

  [[nodiscard]] uint32_t GetCursorValue() const { return PixelToValue(caretX_); }
  // Places the caret at the value's pixel; true when it moved. Sends nothing.
  bool SetCursorValue(uint32_t value);

  // Anchor a, end b (both kept inside 0..width). Always asks for the selection notification.
  [[nodiscard]] WaveCtrlNotice SetSelectionPixels(int a, int b);
  // Values clamped to the range first.
  [[nodiscard]] WaveCtrlNotice SetSelectionValues(uint32_t a, uint32_t b);
  // The values of the left and right edges, filled in either case. True when the selection
  // is not empty in values (a drag across pixels that stand for one value is empty too).
  [[nodiscard]] bool GetSelection(uint32_t& start, uint32_t& end) const;

  // The left button went down at x (client coordinates) at tickMs (milliseconds, any clock
  // shared with Move): the caret goes there, the selection becomes empty there, dragging
  // starts.
  [[nodiscard]] WaveCtrlNotice Press(int x, uint32_t tickMs);
  // The mouse moved to x while the button is down: the selection runs from the anchor to x
  // (x left of the control counts as 0, right of it as the width), the caret follows.
  [[nodiscard]] WaveCtrlNotice Move(int x, uint32_t tickMs);
  // The button came up at x: dragging ends; unless x lies right of the control the caret
  // goes there (0 when it lies left of it) and the position notification goes out.
  [[nodiscard]] WaveCtrlNotice Release(int x);
  // Selects everything.
  [[nodiscard]] WaveCtrlNotice DoubleClick();

  // The keys: Left and Right move the caret by kKeyStepMs (at least a pixel, so a long entry
  // on a narrow control still moves), Home and End to the entry's start and end. Without
  // `extend` the selection becomes empty at the caret and the position notification goes out
  // (as a click); with it (Shift) the selection runs from its anchor (the caret, when there
  // was none) to the caret.
  enum class Step { kBack, kForward, kStart, kEnd };
  static constexpr uint32_t kKeyStepMs = 1000;
  [[nodiscard]] WaveCtrlNotice Key(Step step, bool extend);
  // What a screen reader says of the control: the caret, and the selection when there is one,
  // as times from the entry's start ("Caret 00:12; selection 00:10 to 00:20").
  [[nodiscard]] std::string AccessibleText() const;

  // Ticks closer than this would turn the band into stripes (a day-long entry on a few hundred
  // pixels, a minute per pixel and more).
  static constexpr int kMinTickGapPixels = 5;

  // The x positions of the minute ticks at the current width: one per whole minute of the
  // duration, the first at the first full minute of the start time's local clock. Where
  // minutes lie closer than kMinTickGapPixels, only every TickStepMinutes-th one.
  [[nodiscard]] std::vector<int> MinuteTicks() const;
  // 1 while minute ticks stay kMinTickGapPixels apart at `width`, else the first of 2, 5, 10,
  // 15, 30 minutes, 1, 2, 3, 6, 12 hours or a whole number of days that keeps them so.
  [[nodiscard]] static uint32_t TickStepMinutes(uint32_t durationMs, int width);

  // --- The sound: level envelope and playhead -----------------------------------------------
  // The level envelope of the entry's segment (null: none), value 0 standing for
  // `segmentOffsetMs` into that segment.
  void SetEnvelope(std::shared_ptr<const LevelEnvelope> envelope, uint32_t segmentOffsetMs);
  [[nodiscard]] const LevelEnvelope* Envelope() const { return envelope_.get(); }
  // The peak of the sound under pixel column x (the largest of the steps it overlaps); false
  // when none of them is known, or without an envelope.
  [[nodiscard]] bool ColumnPeak(int x, uint16_t& peak) const;
  // The position playing now (a value), or nothing while nothing plays. True when the
  // playhead's pixel changed (it needs drawing).
  bool SetPlayhead(std::optional<uint32_t> value);
  // Where the playhead stands: the left column of its two, kept inside the control.
  [[nodiscard]] std::optional<int> PlayheadX() const;

  [[nodiscard]] int CaretX() const { return caretX_; }
  [[nodiscard]] bool Dragging() const { return dragging_; }
  [[nodiscard]] int Anchor() const { return anchor_; }
  [[nodiscard]] int SelectionEnd() const { return end_; }
  [[nodiscard]] int SelectionLeft() const { return anchor_ < end_ ? anchor_ : end_; }
  [[nodiscard]] int SelectionRight() const { return anchor_ < end_ ? end_ : anchor_; }
  [[nodiscard]] bool HasSelection() const { return anchor_ != end_; }
  [[nodiscard]] uint32_t RangeStart() const { return rangeStart_; }
  [[nodiscard]] uint32_t RangeEnd() const { return rangeEnd_; }
  [[nodiscard]] double Scale() const { return scale_; }
  [[nodiscard]] int64_t StartTime() const { return startTime_; }
  [[nodiscard]] uint32_t Duration() const { return durationMs_; }

 private:
  void UpdateScale();
  [[nodiscard]] bool Degenerate() const { return width_ <= 0 || scale_ <= 0.0; }
  [[nodiscard]] int ClampPixel(int x) const;

  int width_ = 0;
  int caretX_ = 0;
  bool dragging_ = false;
  int anchor_ = 0;
  int end_ = 0;
  uint32_t rangeStart_ = 0;
  uint32_t rangeEnd_ = 0;
  int64_t startTime_ = 0;
  uint32_t durationMs_ = 0;
  double scale_ = 1.0;  // values per pixel
  uint32_t pressTickMs_ = 0;
  std::shared_ptr<const LevelEnvelope> envelope_;
  uint32_t envelopeOffsetMs_ = 0;
  std::optional<uint32_t> playhead_;
};

// The seconds field (0-59) of calendar seconds broken down into local time. Where the C
// library cannot break the value down, the field of the calendar value itself (local zones
// differ from it by whole minutes).
[[nodiscard]] int LocalSecondsField(int64_t calendarSeconds);

}  // namespace kestrune
