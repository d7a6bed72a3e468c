/*
 * Covers the waveform control's mouse selection, notifications, painting, resizing and placement.
 * The fixture gives a client area exactly 1000 pixels wide over the range 0 to 120000, so each
 * pixel is 120 units, and records every selection and position notification as a parent would
 * handle it. Tests press, move and release at client pixels through At and then check the recorded
 * sequence. The painting tests grab the client area and compare pixels with the painter's colours,
 * worked out for a 60-row height where the band covers rows 30 ± 24.
 */
#include "ui/CWaveCtrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "foundation/AbsoluteTime.h"
#include "tests/ui/DibColours.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WaveCtrlPainter.h"

using namespace kestrune;

namespace {

using uitest::Rgb;

// What the parent saw at each selection notification, read back while handling it.
struct SelSeen {
  // The flag the selection signal carried.
  bool notEmpty;
  // What GetSelection returned while the signal was being handled; start and end are only
  // meaningful when it is true.
  bool got;
  uint32_t start;
  uint32_t end;
};

// A control 1000 client pixels wide standing for two minutes, in a shown and active window,
// with every notification recorded as the parent would handle it. (A child widget, so that
// resizing it takes effect at once.)
class CWaveCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(1200, 100);
    ctrl_.setParent(&host_);
    // The frame is added on both sides so that the contents rect is exactly 1000 x 60, which the
    // pixel arithmetic needs: pixel 250 is 250 x 120 = 30000.
    ctrl_.setGeometry(0, 0, 1000 + 2 * ctrl_.frameWidth(), 60 + 2 * ctrl_.frameWidth());
    host_.show();
    host_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    ctrl_.setFocus();
    ASSERT_EQ(ctrl_.contentsRect().width(), 1000);
    ctrl_.SetRange(0, 120000);
    // The handler reads the selection while the signal is still being handled, so each record
    // shows the state at that moment.
    QObject::connect(&ctrl_, &CWaveCtrl::msgCWaveCtrlSetSel, [this](bool notEmpty, CWaveCtrl* c) {
      EXPECT_EQ(c, &ctrl_);
      SelSeen seen{notEmpty, false, 0, 0};
      seen.got = c->GetSelection(seen.start, seen.end);
      sel_.push_back(seen);
    });
    QObject::connect(&ctrl_, &CWaveCtrl::msgCWaveCtrlSetPos, [this](CWaveCtrl* c) {
      EXPECT_EQ(c, &ctrl_);
      positions_.push_back(c->GetCursorValue());
    });
  }

  // Widget coordinates of client pixel x, halfway down.
  QPoint At(int x) const {
    const QRect client = ctrl_.contentsRect();
    // The frame offset is added so that x counts from the client area's left edge.
    return {client.left() + x, client.top() + client.height() / 2};
  }

  // The client area as it is on the screen.
  QImage Client() {
    // Converted to RGB32 so that pixel() can be compared directly with Rgb().
    return ctrl_.grab(ctrl_.contentsRect()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  QWidget host_;
  CWaveCtrl ctrl_;
  std::vector<SelSeen> sel_;
  std::vector<uint32_t> positions_;
};

// The press sends an empty-selection notice at once; the position is only sent on release: pixel
// 250 x 120 = 30000.
TEST_F(CWaveCtrlTest, ClickPlacesTheCaretAndReportsAnEmptySelectionThenThePosition) {
  QTest::mousePress(&ctrl_, Qt::LeftButton, {}, At(250));
  ASSERT_EQ(sel_.size(), 1u);
  EXPECT_FALSE(sel_[0].notEmpty);
  EXPECT_TRUE(positions_.empty());
  EXPECT_TRUE(ctrl_.CaretShown());
  EXPECT_TRUE(ctrl_.hasFocus());
  QTest::mouseRelease(&ctrl_, Qt::LeftButton, {}, At(250));
  EXPECT_EQ(positions_, std::vector<uint32_t>{30000});
  EXPECT_EQ(ctrl_.GetCursorValue(), 30000u);
}

// The pointer stays within 6 pixels of 500 and the two 100 ms moves take less than 300 ms, so this
// counts as one click with no selection.
TEST_F(CWaveCtrlTest, ShakyClickWithinSixPixelsAndThreeHundredMillisecondsStaysAClick) {
  QTest::mousePress(&ctrl_, Qt::LeftButton, {}, At(500));
  QTest::mouseMove(&ctrl_, At(505), 100);
  QTest::mouseMove(&ctrl_, At(495), 100);
  QTest::mouseRelease(&ctrl_, Qt::LeftButton, {}, At(503));
  ASSERT_EQ(sel_.size(), 1u);
  EXPECT_FALSE(sel_[0].notEmpty);
  EXPECT_EQ(positions_.size(), 1u);
  uint32_t start = 0;
  uint32_t end = 0;
  EXPECT_FALSE(ctrl_.GetSelection(start, end));
}

// Selections are ordered: first 600 to 750 (72000 to 90000), then 250 to 750 (30000 to 90000); the
// anchor stays at the pressed pixel.
TEST_F(CWaveCtrlTest, DragRightToLeftSelectsWithStartBeforeEnd) {
  QTest::mousePress(&ctrl_, Qt::LeftButton, {}, At(750));
  QTest::mouseMove(&ctrl_, At(600), 20);
  QTest::mouseMove(&ctrl_, At(250), 20);
  QTest::mouseRelease(&ctrl_, Qt::LeftButton, {}, At(250));
  ASSERT_EQ(sel_.size(), 3u);
  EXPECT_FALSE(sel_[0].notEmpty);
  // The parent reads the new selection while handling the notification.
  EXPECT_TRUE(sel_[1].notEmpty);
  EXPECT_TRUE(sel_[1].got);
  EXPECT_EQ(sel_[1].start, 72000u);
  EXPECT_EQ(sel_[1].end, 90000u);
  EXPECT_TRUE(sel_[2].notEmpty);
  EXPECT_EQ(sel_[2].start, 30000u);
  EXPECT_EQ(sel_[2].end, 90000u);
  EXPECT_EQ(positions_, std::vector<uint32_t>{30000});
  EXPECT_EQ(ctrl_.Model().Anchor(), 750);
}

// Past the right edge the end clamps to 1000, that is 120000, and no position is sent; past the
// left edge the start clamps to 0, the end is 400 x 120 = 48000, and position 0 is sent.
TEST_F(CWaveCtrlTest, DragOutsideTheControlIsClampedToItsEdges) {
  QTest::mousePress(&ctrl_, Qt::LeftButton, {}, At(400));
  QTest::mouseMove(&ctrl_, At(1400), 20);
  QTest::mouseRelease(&ctrl_, Qt::LeftButton, {}, At(1400));
  ASSERT_EQ(sel_.size(), 2u);
  EXPECT_EQ(sel_[1].end, 120000u);
  EXPECT_TRUE(positions_.empty());  // released right of the control

  QTest::mousePress(&ctrl_, Qt::LeftButton, {}, At(400));
  QTest::mouseMove(&ctrl_, At(-300), 20);
  QTest::mouseRelease(&ctrl_, Qt::LeftButton, {}, At(-300));
  ASSERT_EQ(sel_.size(), 4u);
  EXPECT_EQ(sel_[3].start, 0u);
  EXPECT_EQ(sel_[3].end, 48000u);
  EXPECT_EQ(positions_, std::vector<uint32_t>{0});
}

// Only two selection notices come: the empty one from the first press, then the whole range.
TEST_F(CWaveCtrlTest, DoubleClickSelectsTheWholeRange) {
  QTest::mouseClick(&ctrl_, Qt::LeftButton, {}, At(300));
  QTest::mouseDClick(&ctrl_, Qt::LeftButton, {}, At(300));
  QTest::mouseRelease(&ctrl_, Qt::LeftButton, {}, At(300));
  ASSERT_EQ(sel_.size(), 2u);
  EXPECT_TRUE(sel_[1].notEmpty);
  EXPECT_EQ(sel_[1].start, 0u);
  EXPECT_EQ(sel_[1].end, 120000u);
  EXPECT_EQ(positions_.size(), 2u);
}

// Setting the selection in code notifies even when it is empty (0, 0); moving the caret alone
// notifies nothing.
TEST_F(CWaveCtrlTest, SelectionSetByTheOwnerNotifiesToo) {
  ctrl_.SetSelectionValues(0, 0);
  ASSERT_EQ(sel_.size(), 1u);
  EXPECT_FALSE(sel_[0].notEmpty);
  ctrl_.SetSelectionValues(30000, 60000);
  ASSERT_EQ(sel_.size(), 2u);
  EXPECT_TRUE(sel_[1].notEmpty);
  EXPECT_EQ(sel_[1].start, 30000u);
  EXPECT_EQ(sel_[1].end, 60000u);
  ctrl_.SetCursorValue(90000);  // the caret alone sends nothing
  EXPECT_EQ(sel_.size(), 2u);
  EXPECT_TRUE(positions_.empty());
}

// With a range of 4000 to 4000, every pixel maps to 4000, so no press, drag or double click makes
// a selection.
TEST_F(CWaveCtrlTest, ZeroLengthEntryKeepsEverythingAtItsStart) {
  ctrl_.SetRange(4000, 4000);
  QTest::mousePress(&ctrl_, Qt::LeftButton, {}, At(100));
  QTest::mouseMove(&ctrl_, At(800), 20);
  QTest::mouseDClick(&ctrl_, Qt::LeftButton, {}, At(800));
  QTest::mouseRelease(&ctrl_, Qt::LeftButton, {}, At(800));
  for (const SelSeen& seen : sel_) {
    EXPECT_FALSE(seen.notEmpty);
    EXPECT_FALSE(seen.got);
    EXPECT_EQ(seen.start, 4000u);
  }
  EXPECT_EQ(positions_, std::vector<uint32_t>{4000});
}

// The caret goes away when another window takes the focus and comes back at the same pixel 100.
TEST_F(CWaveCtrlTest, FocusOwnsTheCaret) {
  QTest::mouseClick(&ctrl_, Qt::LeftButton, {}, At(100));
  ASSERT_TRUE(ctrl_.CaretShown());
  QWidget other;
  other.setFocusPolicy(Qt::StrongFocus);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(ctrl_.CaretShown());
  host_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
  EXPECT_TRUE(ctrl_.CaretShown());
  EXPECT_EQ(ctrl_.Model().CaretX(), 100);
}

// Starting 15 s past the minute puts the ticks at 15000 / 120 = 125 and 75000 / 120 = 625.
TEST_F(CWaveCtrlTest, PaintsBandMinuteTicksSelectionAndTheDisabledVeil) {
  // 10:00:15 local time: the minute ticks fall 15 s and 75 s into the two minutes.
  AbsoluteTime start;
  ASSERT_TRUE(start.SetYear(2024) && start.SetMonth(3) && start.SetDay(5) && start.SetHour(10) &&
              start.SetMinute(0) && start.SetSecond(15));
  ctrl_.SetTimeInfo(start.GetTimeT(), 120000);
  // 60000 / 120 = 500 and 90000 / 120 = 750; the end pixel is not included, so 749 is selected and
  // 750 is not.
  ctrl_.SetSelectionValues(60000, 90000);  // pixels 500..750
  ctrl_.clearFocus();

  QImage client = Client();
  ASSERT_EQ(client.size(), QSize(1000, 60));
  // Height 60: half 30, band 24 either side: rows 6..53.
  const int mid = 30;
  EXPECT_EQ(client.pixel(10, 2), Rgb(kWaveBackgroundColour));
  EXPECT_EQ(client.pixel(10, 5), Rgb(kWaveBackgroundColour));
  EXPECT_EQ(client.pixel(10, 6), Rgb(kWaveBandColour));
  EXPECT_EQ(client.pixel(10, 53), Rgb(kWaveBandColour));
  EXPECT_EQ(client.pixel(10, 54), Rgb(kWaveBackgroundColour));
  // A tick is drawn in the background colour across the band, so pixel 125 breaks it while 124 is
  // still band.
  EXPECT_EQ(client.pixel(125, mid), Rgb(kWaveBackgroundColour));  // 1000 x 15 / 120
  EXPECT_EQ(client.pixel(124, mid), Rgb(kWaveBandColour));
  // Under the selection the tick is 255 x 136 / 256 = 135.
  EXPECT_EQ(client.pixel(625, mid), Rgb(DibColour(135, 135, 135)));  // a tick under the selection
  // The selection: band 101,133,200 and background 255 moved 120/256 toward black.
  EXPECT_EQ(client.pixel(500, mid), Rgb(DibColour(53, 70, 106)));
  EXPECT_EQ(client.pixel(749, mid), Rgb(DibColour(53, 70, 106)));
  EXPECT_EQ(client.pixel(750, mid), Rgb(kWaveBandColour));
  EXPECT_EQ(client.pixel(600, 1), Rgb(DibColour(135, 135, 135)));
  uitest::SaveShot(ctrl_, QStringLiteral("wavectrl-selection"));

  // When disabled, every probed pixel is the same 225, 225, 225 grey, whatever was under it.
  ctrl_.setEnabled(false);
  client = Client();
  for (const QPoint& p : {QPoint(10, 2), QPoint(10, mid), QPoint(125, mid), QPoint(600, mid)}) {
    EXPECT_EQ(client.pixel(p), Rgb(DibColour(225, 225, 225))) << p.x() << "," << p.y();
  }
  uitest::SaveShot(ctrl_, QStringLiteral("wavectrl-disabled"));
}

TEST_F(CWaveCtrlTest, BottomUpRowsShowInAnOddHeightControlAsAOneRowShift) {
  // 61 rows: half is still 30, so band rows 6 to 53 counted from the bottom become screen rows 60
  // - 53 = 7 to 60 - 6 = 54.
  ctrl_.resize(ctrl_.width(), 61 + 2 * ctrl_.frameWidth());
  const QImage client = Client();
  ASSERT_EQ(client.height(), 61);
  // half 30, band 24: buffer rows 6..53 counted from the bottom are screen rows 7..54.
  EXPECT_EQ(client.pixel(10, 6), Rgb(kWaveBackgroundColour));
  EXPECT_EQ(client.pixel(10, 7), Rgb(kWaveBandColour));
  EXPECT_EQ(client.pixel(10, 54), Rgb(kWaveBandColour));
  EXPECT_EQ(client.pixel(10, 55), Rgb(kWaveBackgroundColour));
}

// Pixels 100 to 200 stay the same, but at 500 pixels each pixel is worth 240, so 24000 to 48000;
// the back buffer resizes to 500 as well.
TEST_F(CWaveCtrlTest, ResizeKeepsTheSelectedPixels) {
  ctrl_.SetSelectionPixels(100, 200);
  ctrl_.resize(500 + 2 * ctrl_.frameWidth(), ctrl_.height());
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_TRUE(ctrl_.GetSelection(start, end));
  EXPECT_EQ(start, 24000u);
  EXPECT_EQ(end, 48000u);
  EXPECT_EQ(ctrl_.BackBuffer().Width(), 500);
}

// The control takes the placeholder's parent, name and geometry, and the placeholder is gone,
// leaving a single child; a placeholder with no parent gives nullptr.
TEST(CWaveCtrl, CreateInPlaceTakesThePlaceholdersSlot) {
  QWidget form;
  auto* placeholder = new QWidget(&form);
  placeholder->setObjectName(QStringLiteral("1009"));
  placeholder->setGeometry(40, 20, 285, 29);
  CWaveCtrl* ctrl = CWaveCtrl::CreateInPlace(placeholder);
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->parentWidget(), &form);
  EXPECT_EQ(ctrl->objectName(), QStringLiteral("1009"));
  EXPECT_EQ(ctrl->geometry(), QRect(40, 20, 285, 29));
  EXPECT_EQ(form.findChildren<QWidget*>().size(), 1);

  QWidget orphan;
  EXPECT_EQ(CWaveCtrl::CreateInPlace(&orphan), nullptr);
}

}  // namespace
