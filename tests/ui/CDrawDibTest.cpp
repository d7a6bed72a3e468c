/*
 * Tests CDrawDib, which paints a CDib through a QPainter into a target rectangle. It draws the
 * buffer's row 0 at the bottom of the rectangle, makes the pixels opaque, and scales when the
 * rectangle has another size. It draws nothing unless it has been opened and the buffer exists.
 * Each test paints into a QImage and then checks chosen pixels.
 */
#include "ui/CDrawDib.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "tests/ui/DibColours.h"
#include "ui/CDib.h"

using namespace kestrune;

namespace {

using uitest::kRed;
constexpr uint32_t kBlue = DibColour(0, 0, 255);

// A 4 x 3 buffer whose row 0 (the bottom line on the screen) is red, the rest blue.
void Fill(CDib& dib) {
  // An ASSERT inside a void helper returns only from Fill, and the calling test then goes on.
  ASSERT_TRUE(dib.Create(4, 3));
  dib.FillRect(0, 0, 4, 3, kBlue);
  dib.FillRect(0, 0, 4, 1, kRed);
}

TEST(CDrawDib, CopiesTheBufferTheRightWayUpAndOpaque) {
  CDib dib;
  Fill(dib);
  QImage target(6, 5, QImage::Format_ARGB32);
  target.fill(Qt::transparent);
  CDrawDib blitter;
  ASSERT_TRUE(blitter.Open());
  {
    QPainter painter(&target);
    // The painter's scope ends before the pixels are read, so painting is finished when they are
    // checked.
    ASSERT_TRUE(blitter.Draw(dib, painter, 1, 1, 4, 3));
  }
  // The rectangle starts at y = 1 and is 3 rows high, so it covers rows 1 to 3, and row 3 holds
  // the buffer's row 0. The alpha of 0xFF shows the copy is opaque although the target started
  // transparent.
  EXPECT_EQ(target.pixel(1, 3), 0xFFFF0000u);  // the buffer's row 0, at the bottom
  EXPECT_EQ(target.pixel(4, 1), 0xFF0000FFu);
  EXPECT_EQ(target.pixel(0, 0), 0x00000000u);  // outside the target rectangle
  EXPECT_EQ(target.pixel(5, 4), 0x00000000u);
}

TEST(CDrawDib, ScalesToATargetOfAnotherSize) {
  CDib dib;
  Fill(dib);
  QImage target(8, 6, QImage::Format_RGB32);
  target.fill(Qt::white);
  CDrawDib blitter;
  blitter.Open();
  {
    QPainter painter(&target);
    ASSERT_TRUE(blitter.Draw(dib, painter, 0, 0, 8, 6));
  }
  // Three buffer rows stretched over 6 target rows give 2 rows each, so target rows 4 and 5 come
  // from the red row 0.
  EXPECT_EQ(target.pixel(0, 5), 0xFFFF0000u);
  EXPECT_EQ(target.pixel(7, 4), 0xFFFF0000u);
  EXPECT_EQ(target.pixel(7, 0), 0xFF0000FFu);
}

TEST(CDrawDib, DrawsNothingWhenClosedOrWithoutABuffer) {
  CDib dib;
  Fill(dib);
  QImage target(4, 3, QImage::Format_RGB32);
  target.fill(Qt::white);
  QPainter painter(&target);
  CDrawDib blitter;
  EXPECT_FALSE(blitter.Draw(dib, painter, 0, 0, 4, 3));  // never opened
  blitter.Open();
  blitter.Close();
  EXPECT_FALSE(blitter.IsOpen());
  EXPECT_FALSE(blitter.Draw(dib, painter, 0, 0, 4, 3));
  blitter.Open();
  CDib empty;
  EXPECT_FALSE(blitter.Draw(empty, painter, 0, 0, 4, 3));
  painter.end();
  // A pixel still white shows that none of the three refused calls painted anything.
  EXPECT_EQ(target.pixel(0, 0), 0xFFFFFFFFu);
}

}  // namespace
