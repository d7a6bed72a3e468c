/*
 * Checks WaveCtrlModel without a window: the mapping between pixels and values, the selection and
 * caret setters with their clamping and notices, sequences of mouse presses, moves, releases and
 * double-clicks, minute ticks on the local clock, drawing into a CDib, and keyboard steps. Each
 * test builds its own model, sizes it with Create and usually sets a range, then drives it and
 * reads the results back. Every input call returns a WaveCtrlNotice whose flags the tests compare.
 * Most tests loop over a table of cases and tag each failure with the case's text.
 */
#include "ui/WaveCtrlModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/AbsoluteTime.h"
#include "ui/CDib.h"
#include "ui/WaveCtrlPainter.h"

using namespace kestrune;

namespace {

// Calendar seconds of a local wall-clock time.
int64_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  AbsoluteTime t;
  // Any setter that rejects its field fails the test, but a time is still returned.
  EXPECT_TRUE(t.SetYear(year) && t.SetMonth(month) && t.SetDay(day) && t.SetHour(hour) &&
              t.SetMinute(minute) && t.SetSecond(second));
  return t.GetTimeT();
}

struct MappingCase {
  const char* what;
  int width;
  uint32_t start, end;
  // Each pair is a pixel and the value it must map to; valueToPixel holds the reverse.
  std::vector<std::pair<int, uint32_t>> pixelToValue;
  std::vector<std::pair<uint32_t, int>> valueToPixel;
};

TEST(WaveCtrlModel, MapsPixelsAndValuesBothWaysInsideTheControl) {
  // The cases imply rounding half up in both directions: 120000 over 1000 pixels is 120 a pixel,
  // so value 59 (0.49 px) gives 0 and value 60 (0.5 px) gives 1. With 500 values on 1000 pixels,
  // pixel 3 is 1.5, which gives 2.
  const MappingCase cases[] = {
      {"two minutes on 1000 pixels",
       1000, 0, 120000,
       {{0, 0}, {1, 120}, {500, 60000}, {1000, 120000}, {1500, 120000}, {-5, 0}},
       {{0, 0}, {59, 0}, {60, 1}, {60000, 500}, {120000, 1000}, {200000, 1000}}},
      {"a range that does not start at 0",
       100, 5000, 6000,
       {{0, 5000}, {50, 5500}, {100, 6000}},
       {{4000, 0}, {5004, 0}, {5005, 1}, {6000, 100}}},
      {"fewer values than pixels",
       1000, 0, 500,
       {{1, 1}, {2, 1}, {3, 2}, {1000, 500}},
       {{1, 2}, {250, 500}}},
      {"zero-length range: everything at its start and at pixel 0",
       100, 7000, 7000,
       {{0, 7000}, {50, 7000}, {100, 7000}},
       {{0, 0}, {7000, 0}, {9000, 0}}},
      {"zero width",
       0, 0, 1000,
       {{0, 0}, {10, 0}},
       {{0, 0}, {1000, 0}}},
  };
  for (const MappingCase& c : cases) {
    WaveCtrlModel model;
    // Sized first, then ranged; ValuesEqualPixelsUntilARangeIsSet covers the other order.
    model.Create(c.width);
    model.SetRange(c.start, c.end);
    for (const auto& [x, value] : c.pixelToValue) {
      EXPECT_EQ(model.PixelToValue(x), value) << c.what << ", pixel " << x;
    }
    for (const auto& [value, x] : c.valueToPixel) {
      EXPECT_EQ(model.ValueToPixel(value), x) << c.what << ", value " << value;
    }
  }
}

TEST(WaveCtrlModel, ValuesEqualPixelsUntilARangeIsSet) {
  WaveCtrlModel model;
  model.Create(640);
  // Without SetRange, Create makes the range 0 to the width, one value a pixel.
  EXPECT_EQ(model.RangeEnd(), 640u);
  EXPECT_EQ(model.PixelToValue(123), 123u);
  model.Resize(320);  // a later sizing keeps the range
  EXPECT_EQ(model.RangeEnd(), 640u);
  // The range stays 640 on 320 pixels, so each pixel is 2 values: 100 gives 200.
  EXPECT_EQ(model.PixelToValue(100), 200u);

  WaveCtrlModel ranged;
  ranged.SetRange(0, 5000);
  // A range set before the first sizing is kept by Create.
  ranged.Create(100);
  EXPECT_EQ(ranged.RangeEnd(), 5000u);
}

TEST(WaveCtrlModel, SelectionKeepsItsPixelsAcrossAResize) {
  WaveCtrlModel model;
  model.Create(1000);
  model.SetRange(0, 10000);
  (void)model.SetSelectionPixels(100, 200);
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_TRUE(model.GetSelection(start, end));
  EXPECT_EQ(start, 1000u);
  EXPECT_EQ(end, 2000u);
  // The selection keeps its pixels 100 to 200. At 500 pixels a pixel is 20 values rather than 10,
  // so it now covers 2000 to 4000.
  model.Resize(500);
  ASSERT_TRUE(model.GetSelection(start, end));
  EXPECT_EQ(start, 2000u);
  EXPECT_EQ(end, 4000u);
}

TEST(WaveCtrlModel, SelectionSettersClampAndAlwaysNotify) {
  WaveCtrlModel model;
  model.Create(1000);
  model.SetRange(10000, 20000);

  WaveCtrlNotice n = model.SetSelectionValues(0, 0);
  EXPECT_TRUE(n.selectionSet);
  EXPECT_FALSE(n.selectionNotEmpty);
  // Values below the range start clamp to pixel 0, so even 0 to 0 is accepted and notified.
  EXPECT_EQ(model.Anchor(), 0);
  EXPECT_EQ(model.SelectionEnd(), 0);

  n = model.SetSelectionValues(5000, 99999);  // both ends beyond the range
  EXPECT_TRUE(n.selectionNotEmpty);
  EXPECT_EQ(model.SelectionLeft(), 0);
  EXPECT_EQ(model.SelectionRight(), 1000);

  n = model.SetSelectionPixels(300, 5000);  // an end right of the control
  EXPECT_EQ(model.SelectionEnd(), 1000);
  n = model.SetSelectionPixels(300, -20);  // taken as 0, not as a huge unsigned number
  EXPECT_EQ(model.SelectionEnd(), 0);
  uint32_t start = 0;
  uint32_t end = 0;
  // The pixels 300 and 0 arrive reversed but come back ordered: 10000 + 0 to 10000 + 300 × 10.
  EXPECT_TRUE(model.GetSelection(start, end));
  EXPECT_EQ(start, 10000u);
  EXPECT_EQ(end, 13000u);

  n = model.SetSelectionPixels(400, 400);
  EXPECT_TRUE(n.selectionSet);
  EXPECT_FALSE(n.selectionNotEmpty);
  EXPECT_FALSE(model.GetSelection(start, end));
  // Pixel 400 is 10000 + 400 × 10; the ends are written even though the call returns false.
  EXPECT_EQ(start, 14000u);  // filled in all the same
  EXPECT_EQ(end, 14000u);
}

TEST(WaveCtrlModel, CursorValueMovesTheCaretWithoutNotifying) {
  WaveCtrlModel model;
  model.Create(1000);
  model.SetRange(0, 100000);
  EXPECT_TRUE(model.SetCursorValue(25000));
  EXPECT_EQ(model.CaretX(), 250);
  EXPECT_EQ(model.GetCursorValue(), 25000u);
  // 25040 is 250.4 pixels, still pixel 250, so nothing changes.
  EXPECT_FALSE(model.SetCursorValue(25040));  // the same pixel
  EXPECT_TRUE(model.SetCursorValue(500000));  // past the end: the right edge
  EXPECT_EQ(model.CaretX(), 1000);
  // A value past the end clamps the caret to the right edge and reads back as the range end.
  EXPECT_EQ(model.GetCursorValue(), 100000u);
}

// Mouse input, one letter per event: P press, M move, R release, D double-click.
struct MouseEvent {
  char kind;
  int x;
  uint32_t tickMs;
};

struct MouseCase {
  const char* what;
  uint32_t rangeEnd;  // range 0..rangeEnd over 1000 pixels
  std::vector<MouseEvent> events;
  // The notices in order: "s" empty selection, "S" non-empty selection, "p" position.
  std::string notices;
  // Expected pixels after the last event; unused when the range is empty.
  int anchor, end, caret;
  bool dragging;
};

TEST(WaveCtrlModel, MouseClickDragAndDoubleClick) {
  // The cases give the click rule. Within 300 ms, moves of up to 6 pixels stay a click, while 7
  // pixels select. After 300 ms, 3 pixels already select. A release after a drag reports a
  // position only inside the control. A move without a press does nothing.
  const MouseCase cases[] = {
      {"a click without moving", 100000, {{'P', 300, 1000}, {'R', 300, 1100}}, "sp", 300, 300, 300, false},
      {"a shaky click stays a click", 100000,
       {{'P', 300, 1000}, {'M', 306, 1200}, {'M', 294, 1300}, {'R', 305, 1310}}, "sp", 300, 300, 305, false},
      {"small moves after 300 ms select", 100000,
       {{'P', 300, 1000}, {'M', 303, 1301}}, "sS", 300, 303, 303, true},
      {"a far move at once selects", 100000, {{'P', 300, 1000}, {'M', 307, 1001}}, "sS", 300, 307, 307, true},
      {"back near the anchor within 300 ms changes nothing", 100000,
       {{'P', 300, 1000}, {'M', 400, 1050}, {'M', 302, 1100}}, "sS", 300, 400, 400, true},
      {"right to left: the anchor stays where the drag began", 100000,
       {{'P', 600, 0}, {'M', 200, 500}, {'R', 200, 600}}, "sSp", 600, 200, 200, false},
      {"past the left edge counts as 0; releasing there puts the caret at 0", 100000,
       {{'P', 600, 0}, {'M', -50, 500}, {'R', -50, 600}}, "sSp", 600, 0, 0, false},
      {"past the right edge: clamped, and no position on release", 100000,
       {{'P', 600, 0}, {'M', 1500, 500}, {'R', 1500, 600}}, "sS", 600, 1000, 1000, false},
      {"a move without a press does nothing", 100000, {{'M', 500, 0}}, "", 0, 0, 0, false},
      {"a double-click selects everything; its release places the caret", 100000,
       {{'P', 300, 0}, {'R', 300, 50}, {'D', 300, 100}, {'R', 300, 150}}, "spSp", 0, 1000, 300, false},
      {"a zero-length range never has a selection", 0,
       {{'P', 300, 0}, {'M', 700, 500}, {'R', 700, 600}, {'D', 700, 700}}, "ssps", 0, 0, 0, false},
  };
  for (const MouseCase& c : cases) {
    WaveCtrlModel model;
    model.Create(1000);
    model.SetRange(0, c.rangeEnd);
    std::string notices;
    for (const MouseEvent& e : c.events) {
      WaveCtrlNotice n;
      switch (e.kind) {
        case 'P': n = model.Press(e.x, e.tickMs); break;
        case 'M': n = model.Move(e.x, e.tickMs); break;
        // A release takes no tick, so a click's length plays no part in it.
        case 'R': n = model.Release(e.x); break;
        case 'D': n = model.DoubleClick(); break;
        default: FAIL() << e.kind;
      }
      // One call may give both notices; the selection letter is written before the position.
      if (n.selectionSet) notices += n.selectionNotEmpty ? 'S' : 's';
      if (n.positionSet) notices += 'p';
    }
    EXPECT_EQ(notices, c.notices) << c.what;
    // With an empty range, pixels are not compared, because every value maps to pixel 0.
    if (c.rangeEnd == 0) {
      // Everything maps to pixel 0 and the range start; the press itself was clamped.
      EXPECT_FALSE(model.HasSelection()) << c.what;
      // Seeded with 1 to show that GetSelection writes 0 even when it returns false.
      uint32_t start = 1;
      uint32_t end = 1;
      EXPECT_FALSE(model.GetSelection(start, end));
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, 0u);
      continue;
    }
    EXPECT_EQ(model.Anchor(), c.anchor) << c.what;
    EXPECT_EQ(model.SelectionEnd(), c.end) << c.what;
    EXPECT_EQ(model.CaretX(), c.caret) << c.what;
    EXPECT_EQ(model.Dragging(), c.dragging) << c.what;
  }
}

TEST(WaveCtrlModel, DragRightToLeftReportsStartBeforeEnd) {
  WaveCtrlModel model;
  model.Create(1000);
  model.SetRange(0, 100000);
  (void)model.Press(600, 0);
  (void)model.Move(200, 1000);
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_TRUE(model.GetSelection(start, end));
  EXPECT_EQ(start, 20000u);
  EXPECT_EQ(end, 60000u);
}

TEST(WaveCtrlModel, ThePressTickWrapsAroundWithoutBreakingTheClickRule) {
  WaveCtrlModel model;
  model.Create(1000);
  (void)model.Press(100, 0xFFFFFF00u);
  // The elapsed time is expected as the unsigned difference 0x10 − 0xFFFFFF00 = 0x110, which is
  // 272 ms, under the 300 ms rule. With no SetRange, the range is the 1000 pixels.
  EXPECT_FALSE(model.Move(103, 0x00000010u).selectionSet);  // 272 ms later, across the wrap
  EXPECT_TRUE(model.Move(103, 0x00000040u).selectionSet);   // 320 ms later
}

TEST(WaveCtrlModel, ZeroWidthControl) {
  WaveCtrlModel model;
  model.Create(0);
  model.SetRange(0, 60000);
  // No pixels give no scale, and every input below stays at pixel 0 and value 0.
  EXPECT_EQ(model.Scale(), 0.0);
  (void)model.Press(0, 0);
  WaveCtrlNotice n = model.Move(50, 1000);
  EXPECT_FALSE(n.selectionNotEmpty);
  n = model.DoubleClick();
  EXPECT_FALSE(n.selectionNotEmpty);
  EXPECT_EQ(model.CaretX(), 0);
  EXPECT_EQ(model.GetCursorValue(), 0u);
  EXPECT_TRUE(model.MinuteTicks().empty());
}

struct TickCase {
  const char* what;
  int64_t startTime;
  uint32_t durationMs;
  std::vector<int> ticks;  // at width 1200
};

TEST(WaveCtrlModel, MinuteTicksFollowTheLocalClock) {
  const int64_t at10h00m15s = LocalTime(2024, 3, 5, 10, 0, 15);
  const int64_t at10h00m00s = LocalTime(2024, 3, 5, 10, 0, 0);
  // Guards the tick cases, whose expected pixels rest on a seconds field of 15 in the local zone.
  ASSERT_EQ(LocalSecondsField(at10h00m15s), 15);
  const TickCase cases[] = {
      {"shorter than a minute: no tick", at10h00m15s, 59999, {}},
      {"two minutes from 10:00:15", at10h00m15s, 120000, {1200 * 15 / 120, 1200 * 75 / 120}},
      {"one minute from a full minute: a tick at the left edge", at10h00m00s, 60000, {0}},
      {"three and a half minutes", at10h00m00s, 210000,
       {0, 1200 * 60 / 210, 1200 * 120 / 210}},
  };
  for (const TickCase& c : cases) {
    WaveCtrlModel model;
    model.Create(1200);
    model.SetTimeInfo(c.startTime, c.durationMs);
    EXPECT_EQ(model.MinuteTicks(), c.ticks) << c.what;
  }
}

TEST(WaveCtrlModel, EveryTickLiesInsideTheControlAndApartFromTheNext) {
  // Starts of −1 and a very large time check that the tick positions stay within the control.
  for (int64_t start : {int64_t{-1}, LocalTime(2024, 3, 5, 10, 0, 59), int64_t{0x7FFFFFFFFFFF}}) {
    for (uint32_t duration : {60000u, 60999u, 3600000u, 86400000u, 0xFFFFFFFFu}) {
      for (int width : {40, 1920}) {
        WaveCtrlModel model;
        model.Create(width);
        model.SetTimeInfo(start, duration);
        const std::vector<int> ticks = model.MinuteTicks();
        const uint32_t step = WaveCtrlModel::TickStepMinutes(duration, width);
        // One tick per step minutes, rounded up: 60999 ms is 1 whole minute, so one tick at step
        // 1; 0xFFFFFFFF ms is 71582 minutes.
        ASSERT_EQ(ticks.size(), (duration / 60000 + step - 1) / step) << duration << " at " << width;
        for (size_t i = 0; i < ticks.size(); ++i) {
          ASSERT_GE(ticks[i], 0);
          ASSERT_LT(ticks[i], width) << start << " " << duration;
          // Rounding down may take one pixel off the gap.
          if (i > 0) {
            ASSERT_GE(ticks[i] - ticks[i - 1], WaveCtrlModel::kMinTickGapPixels - 1) << duration;
          }
        }
      }
    }
  }
}

TEST(WaveCtrlModel, DenseMinutesTickInRoundSteps) {
  const struct {
    uint32_t durationMs;
    int width;
    uint32_t step;
  } cases[] = {
      {3600000, 1200, 1},          // an hour: every minute, 20 px apart
      {3600000, 300, 1},           // exactly 5 px apart
      {3600000, 299, 2},           // a little closer: every other minute
      {86400000, 1200, 10},        // a day: 1.2 minutes per pixel
      {0xFFFFFFFF, 400, 1440},     // 49.7 days: one a day
      {0xFFFFFFFF, 40, 7 * 1440},  // a week apart
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WaveCtrlModel::TickStepMinutes(c.durationMs, c.width), c.step) << c.durationMs << " at " << c.width;
  }
}

// An entry of the longest length shows its band (not a band turned white by a tick on every
// pixel); one of no length shows the band's outline only (nothing there to play).
TEST(WaveCtrlModel, BandOfTheLongestAndOfAnEmptyEntry) {
  const int64_t start = LocalTime(2024, 3, 5, 10, 0, 0);
  const int w = 400;
  const int h = 60;
  const int mid = h / 2;
  // mid is 30 and band is 30 − 6 = 24, so the band covers rows 6 to 53.
  const int band = mid - mid * 20 / 100;  // rows mid - band .. mid + band - 1
  const auto bandPixels = [&](const CDib& dib, int row) {
    int count = 0;
    for (int x = 0; x < w; ++x) count += dib.Pixel(x, row) == kWaveBandColour ? 1 : 0;
    return count;
  };

  WaveCtrlModel longest;
  longest.Create(w);
  longest.SetRange(0, 0xFFFFFFFF);
  longest.SetTimeInfo(start, 0xFFFFFFFF);
  CDib dib;
  ASSERT_TRUE(dib.Create(w, h));
  DrawWaveCtrl(dib, longest, true);
  // At least 300 of the 400 middle-row pixels must be band colour for the longest entry.
  EXPECT_GE(bandPixels(dib, mid), w * 3 / 4);

  WaveCtrlModel empty;
  empty.Create(w);
  empty.SetRange(0, 0);
  empty.SetTimeInfo(start, 0);
  DrawWaveCtrl(dib, empty, true);
  // The empty entry's outline: full top and bottom rows, and only the two end pixels on the middle
  // row.
  EXPECT_EQ(bandPixels(dib, mid - band), w);
  EXPECT_EQ(bandPixels(dib, mid + band - 1), w);
  EXPECT_EQ(bandPixels(dib, mid), 2);  // the two ends
  EXPECT_EQ(dib.Pixel(w / 2, mid), kWaveBackgroundColour);
  EXPECT_EQ(dib.Pixel(w / 2, mid - band - 1), kWaveBackgroundColour);
}

// The keys, on two minutes over 1,200 pixels (100 ms a pixel) and on an hour over 100 pixels
// (36 s a pixel, where a second must still move the caret by a pixel).
TEST(WaveCtrlModel, KeysMoveTheCaretBySecondsAndShiftExtendsTheSelection) {
  using Step = WaveCtrlModel::Step;
  WaveCtrlModel model;
  model.Create(1200);
  model.SetRange(0, 120000);
  WaveCtrlNotice notice = model.Key(Step::kForward, false);
  // 1200 pixels over 120000 is 100 ms a pixel, and a step is one second: 1000.
  EXPECT_EQ(model.GetCursorValue(), 1000u);
  EXPECT_TRUE(notice.caretMoved && notice.positionSet && notice.selectionSet && !notice.selectionNotEmpty);
  (void)model.Key(Step::kForward, false);
  notice = model.Key(Step::kForward, true);
  notice = model.Key(Step::kForward, true);
  EXPECT_FALSE(notice.positionSet);
  EXPECT_TRUE(notice.selectionNotEmpty);
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_TRUE(model.GetSelection(start, end));
  // Two plain steps put the anchor at 2000; two Shift steps carry the end to 4000.
  EXPECT_EQ(start, 2000u);
  EXPECT_EQ(end, 4000u);
  EXPECT_EQ(model.AccessibleText(), "Caret 00:04; selection 00:02 to 00:04");
  // Back across the anchor: the selection turns round it.
  for (int i = 0; i < 3; ++i) (void)model.Key(Step::kBack, true);
  ASSERT_TRUE(model.GetSelection(start, end));
  // Three Shift steps back go 4000, 3000, 2000, then 1000, so the ordered selection is 1000 to
  // 2000.
  EXPECT_EQ(start, 1000u);
  EXPECT_EQ(end, 2000u);
  (void)model.Key(Step::kEnd, true);
  ASSERT_TRUE(model.GetSelection(start, end));
  EXPECT_EQ(end, 120000u);
  // Home without Shift: caret at the start, no selection; Left there stays.
  (void)model.Key(Step::kStart, false);
  notice = model.Key(Step::kBack, false);
  EXPECT_FALSE(notice.caretMoved);
  EXPECT_EQ(model.GetCursorValue(), 0u);
  EXPECT_FALSE(model.GetSelection(start, end));
  EXPECT_EQ(model.AccessibleText(), "Caret 00:00");

  WaveCtrlModel hour;
  hour.Create(100);
  hour.SetRange(0, 3600000);
  (void)hour.Key(Step::kForward, false);
  // A second is 1/36 of a pixel here, yet the caret still moves one pixel.
  EXPECT_EQ(hour.CaretX(), 1);
  (void)hour.Key(Step::kEnd, false);
  EXPECT_EQ(hour.CaretX(), 100);
  EXPECT_FALSE(hour.Key(Step::kForward, false).caretMoved);
  // Durations of an hour or more show hours without a leading zero.
  EXPECT_EQ(hour.AccessibleText(), "Caret 1:00:00");
}

}  // namespace
