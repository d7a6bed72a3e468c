/*
 * Checks the built-in artwork: every toolbar icon name is known and draws visibly at the three
 * toolbar sizes, each button strip is exactly four frames whose only mask-coloured pixels are the
 * frame corners at scales 1 and 2, and the splash picture renders at its size. Unknown icon names
 * and missing resources must come back null rather than as empty pictures. A file-local helper
 * counts non-transparent pixels so that tests can tell a real drawing from a blank or nearly blank
 * image.
 */
#include "ui/Artwork.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

// The exact set Artwork::IconNames() must return; both lists are sorted before comparing, so order
// here does not matter, but adding or dropping an icon must be done here too.
const QStringList kIcons = {
    QStringLiteral("app"),          QStringLiteral("file-ap3"),       QStringLiteral("file-apcf"),
    QStringLiteral("connect"),      QStringLiteral("disconnect"),     QStringLiteral("open-archive"),
    QStringLiteral("open-file"),    QStringLiteral("clear-entries"),  QStringLiteral("save"),
    QStringLiteral("email"),        QStringLiteral("play"),           QStringLiteral("stop"),
    QStringLiteral("cue-list"),     QStringLiteral("add-to-cue"),     QStringLiteral("remove"),
    QStringLiteral("move-up"),      QStringLiteral("move-down"),      QStringLiteral("show-selection"),
    QStringLiteral("edit-notes"),   QStringLiteral("status"),         QStringLiteral("go-to-time"),
    QStringLiteral("row-audio"),    QStringLiteral("row-skim"),
};

// The four strips checked pixel by pixel for mask colour.
const char* const kStrips[] = {Artwork::kPlayButton, Artwork::kStopButton, Artwork::kAddButton,
                               Artwork::kLoopButton};

// Pixels that are not fully transparent.
int InkedPixels(const QImage& image) {
  int count = 0;
  // Converting first lets qAlpha read every source format the same way.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(argb.pixel(x, y)) != 0) ++count;
    }
  }
  return count;
}

TEST(Artwork, EveryIconDrawsAtToolbarSizes) {
  QStringList names = Artwork::IconNames();
  // IconNames() promises no order, so both sides are sorted before the equality check.
  names.sort();
  QStringList expected = kIcons;
  expected.sort();
  EXPECT_EQ(names, expected);
  for (const QString& name : kIcons) {
    const QIcon icon = Artwork::Icon(name);
    ASSERT_FALSE(icon.isNull()) << name.toStdString();
    for (int side : {16, 24, 48}) {
      const QImage image = icon.pixmap(side, side).toImage();
      EXPECT_EQ(image.size(), QSize(side, side)) << name.toStdString();
      // Something is drawn, and not merely a speck.
      EXPECT_GT(InkedPixels(image), side * side / 8) << name.toStdString() << " at " << side;
    }
  }
  // An unknown name yields a null icon, not a blank one.
  EXPECT_TRUE(Artwork::Icon(QStringLiteral("no-such-icon")).isNull());
}

// The strips' corners are the mask colour and nothing else in them is, at the screen scales
// the button draws them at: a stray mask pixel would be a hole in the button.
TEST(Artwork, ButtonStripsAreFourFramesWhoseOnlyMaskPixelsAreTheirCorners) {
  for (const char* path : kStrips) {
    for (int scale : {1, 2}) {
      const QImage strip = Artwork::Render(QString::fromLatin1(path), scale)
                               .convertToFormat(QImage::Format_ARGB32);
      // Four frames across, 84 by 20 at scale 1 and doubled at scale 2.
      ASSERT_EQ(strip.size(), QSize(84 * scale, 20 * scale)) << path;
      const int frame = Artwork::kButtonFrameWidth * scale;
      for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
          const int fx = x % frame;
          // A corner is the scale-by-scale square at each frame corner; for example, with a
          // 42-pixel frame at scale 2, x = 43 gives fx = 1, which is below 2, so (43, 0) is a
          // corner.
          const bool corner = (fx < scale || fx >= frame - scale) && (y < scale || y >= strip.height() - scale);
          // The mask is compared as an opaque RGB value, so a mask pixel with any transparency
          // would not count.
          const bool mask = strip.pixel(x, y) == (0xFF000000u | Artwork::kButtonMask);
          ASSERT_EQ(mask, corner) << path << " x" << scale << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Artwork, SplashPictureHasItsSize) {
  const QImage splash = Artwork::Render(QString::fromLatin1(Artwork::kSplash));
  EXPECT_EQ(splash.size(), QSize(400, 299));
  // A missing resource renders to a null image, which callers can test for.
  EXPECT_TRUE(Artwork::Render(QStringLiteral(":/artwork/missing.svg")).isNull());
}

}  // namespace
