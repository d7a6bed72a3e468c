#include "ui/Artwork.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/AbsoluteTime.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CBmpButton.h"
#include "ui/CWaveCtrl.h"

namespace {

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

const char* const kStrips[] = {Artwork::kPlayButton, Artwork::kStopButton, Artwork::kAddButton,
                               Artwork::kLoopButton};

// Pixels that are not fully transparent.
int InkedPixels(const QImage& image) {
  int count = 0;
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
  EXPECT_TRUE(Artwork::Icon(QStringLiteral("no-such-icon")).isNull());
}

// The strips' corners are the mask colour and nothing else in them is, at the screen scales
// the button draws them at: a stray mask pixel would be a hole in the button.
TEST(Artwork, ButtonStripsAreFourFramesWhoseOnlyMaskPixelsAreTheirCorners) {
  for (const char* path : kStrips) {
    for (int scale : {1, 2}) {
      const QImage strip = Artwork::Render(QString::fromLatin1(path), scale)
                               .convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(strip.size(), QSize(84 * scale, 20 * scale)) << path;
      const int frame = Artwork::kButtonFrameWidth * scale;
      for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
          const int fx = x % frame;
          const bool corner = (fx < scale || fx >= frame - scale) && (y < scale || y >= strip.height() - scale);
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
  EXPECT_TRUE(Artwork::Render(QStringLiteral(":/artwork/missing.svg")).isNull());
}

// The artwork as people see it: icons at 16 to 48 pixels on a light and a dark ground, the
// disabled look, and the button strips at their size and enlarged. Saved only for
// ./run screenshots; the tests above hold what can be checked by a program.
TEST(Artwork, SheetForTheEye) {
  const QList<int> sides = {16, 20, 24, 32, 48};
  const int cell = 56;
  const int labelWidth = 110;
  QImage sheet(labelWidth + cell * (sides.size() * 2 + 1), 40 + cell * kIcons.size(),
               QImage::Format_RGB32);
  sheet.fill(QColor(0xf0, 0xf0, 0xf0));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.fillRect(QRect(labelWidth + cell * sides.size(), 0, cell * sides.size(), sheet.height()),
             QColor(0x2b, 0x2f, 0x36));
  for (int i = 0; i < kIcons.size(); ++i) {
    const QIcon icon = Artwork::Icon(kIcons[i]);
    const int top = 40 + i * cell;
    p.setPen(Qt::black);
    p.drawText(QRect(6, top, labelWidth - 6, cell), Qt::AlignVCenter, kIcons[i]);
    for (int s = 0; s < sides.size(); ++s) {
      const int side = sides[s];
      const QPixmap pix = icon.pixmap(side, side);
      p.drawPixmap(labelWidth + s * cell + (cell - side) / 2, top + (cell - side) / 2, pix);
      p.drawPixmap(labelWidth + (sides.size() + s) * cell + (cell - side) / 2, top + (cell - side) / 2, pix);
    }
    const QPixmap off = icon.pixmap(QSize(24, 24), QIcon::Disabled);
    p.drawPixmap(labelWidth + 2 * sides.size() * cell + 16, top + 16, off);
  }
  p.end();
  QImage strips(2 * (84 * 4 + 140), 2 * 100, QImage::Format_RGB32);
  strips.fill(QColor(0xf0, 0xf0, 0xf0));
  QPainter q(&strips);
  for (int i = 0; i < 4; ++i) {
    const QImage strip = Artwork::Render(QString::fromLatin1(kStrips[i]));
    const int x = (i % 2) * (84 * 4 + 140);
    const int y = (i / 2) * 100;
    q.drawImage(x + 10, y + 40, strip);
    q.drawImage(QRect(x + 120, y + 10, 84 * 4, 80), strip);
  }
  q.end();
  uitest::SaveShot(sheet, QStringLiteral("artwork-icons"));
  uitest::SaveShot(strips, QStringLiteral("artwork-buttons"));

  // The two toolbars in their order, as the windows will show them.
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* main = new QToolBar(&host);
  for (const char* name : {"connect", "|", "open-archive", "open-file", "|", "clear-entries", "|",
                           "save", "email", "|", "play", "stop", "|", "cue-list"}) {
    if (QString::fromLatin1(name) == QLatin1String("|")) {
      main->addSeparator();
    } else {
      main->addAction(Artwork::Icon(QString::fromLatin1(name)), QString::fromLatin1(name));
    }
  }
  main->actions()[main->actions().size() - 3]->setEnabled(false);  // Stop while idle
  auto* cue = new QToolBar(&host);
  cue->setIconSize(QSize(16, 16));
  for (const char* name : {"play", "stop", "|", "show-selection", "|", "move-up", "move-down", "|",
                           "edit-notes", "|", "remove", "|", "save", "email"}) {
    if (QString::fromLatin1(name) == QLatin1String("|")) {
      cue->addSeparator();
    } else {
      cue->addAction(Artwork::Icon(QString::fromLatin1(name)), QString::fromLatin1(name));
    }
  }
  layout->addWidget(main);
  layout->addWidget(cue);
  host.show();
  uitest::SaveShot(host, QStringLiteral("artwork-toolbars"));
}

// The panel's own controls side by side as the player panel arranges them (buttons left, text
// over the waveform, meter and volume right), to judge the button strips at their real size.
TEST(Artwork, PanelControlsForTheEye) {
  QWidget panel;
  panel.resize(760, 84);
  auto* grid = new QGridLayout(&panel);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(3);
  auto button = [&](const char* strip, int row, int column, bool enabled) {
    auto* b = new CBmpButton(&panel);
    EXPECT_TRUE(b->LoadBitmapFrames(QString::fromLatin1(strip), Artwork::kButtonFrameWidth,
                                    Artwork::kButtonMask));
    b->setEnabled(enabled);
    grid->addWidget(b, row, column);
    return b;
  };
  button(Artwork::kLoopButton, 1, 0, false);
  button(Artwork::kAddButton, 1, 1, true);
  CBmpButton* play = button(Artwork::kPlayButton, 2, 0, true);
  button(Artwork::kStopButton, 2, 1, false);
  auto* text = new QLabel(QStringLiteral("Tuesday, March 5, 2024 10:20:15 - 10:40:15 [ 00:20:00 ]"), &panel);
  grid->addWidget(text, 0, 2);
  auto* wave = new CWaveCtrl(&panel);
  grid->addWidget(wave, 1, 2, 2, 1);
  auto* meter = new QProgressBar(&panel);
  meter->setOrientation(Qt::Vertical);
  meter->setTextVisible(false);
  meter->setRange(0, 32767);
  meter->setValue(21544);
  meter->setFixedWidth(9);
  grid->addWidget(meter, 0, 3, 3, 1);
  auto* volume = new QSlider(Qt::Vertical, &panel);
  volume->setRange(0, 65535);
  volume->setValue(52000);
  grid->addWidget(volume, 0, 4, 3, 1);
  grid->setColumnStretch(2, 1);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

  AbsoluteTime start;
  ASSERT_TRUE(start.SetYear(2024) && start.SetMonth(3) && start.SetDay(5) && start.SetHour(10) &&
              start.SetMinute(0) && start.SetSecond(15));
  wave->SetRange(0, 3600000);
  wave->SetTimeInfo(start.GetTimeT(), 3600000);
  wave->SetSelectionValues(1200000, 2400000);
  play->setFocus();
  uitest::SaveShot(panel, QStringLiteral("panel-controls"));
}

}  // namespace
