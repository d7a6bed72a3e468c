// ui_artwork_sheets OUT_DIR: the artwork as people see it, for ./run screenshots (which runs
// it): icons at 16 to 48 pixels on a light and a dark ground with the disabled look, the
// button strips at their size and enlarged, the two toolbars in their order, and the player
// panel's own controls side by side at their real size. What a program can check of the artwork
// is checked by the tests (ArtworkTest.cpp); these pictures are for the eye.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>

#include "foundation/AbsoluteTime.h"
#include "ui/Artwork.h"
#include "ui/CBmpButton.h"
#include "ui/CWaveCtrl.h"

using namespace kestrune;

namespace {

// The four button strips, in the order the strips sheet places them, two to a row.
const char* const kStrips[] = {Artwork::kPlayButton, Artwork::kStopButton, Artwork::kAddButton, Artwork::kLoopButton};

// Writes dir/name.png; a failure is reported on stderr and returns false.
bool Save(const QImage& image, const QString& dir, const char* name) {
  const QString path = dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
  if (image.save(path)) return true;
  std::fprintf(stderr, "ui_artwork_sheets: cannot write %s\n", qPrintable(path));
  return false;
}

bool IconsAndStrips(const QString& dir) {
  QStringList icons = Artwork::IconNames();
  icons.sort();
  const QList<int> sides = {16, 20, 24, 32, 48};
  const int cell = 56;
  const int labelWidth = 110;
  // 110 + 56 × 11 = 726 pixels wide: 5 light columns, 5 dark, 1 disabled. A 40-pixel top margin
  // sits above a row for each icon.
  QImage sheet(labelWidth + cell * (sides.size() * 2 + 1), 40 + cell * icons.size(), QImage::Format_RGB32);
  sheet.fill(QColor(0xf0, 0xf0, 0xf0));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The dark ground covers columns 5 to 9, the second set of sizes.
  p.fillRect(QRect(labelWidth + cell * sides.size(), 0, cell * sides.size(), sheet.height()), QColor(0x2b, 0x2f, 0x36));
  for (int i = 0; i < icons.size(); ++i) {
    const QIcon icon = Artwork::Icon(icons[i]);
    const int top = 40 + i * cell;
    p.setPen(Qt::black);
    p.drawText(QRect(6, top, labelWidth - 6, cell), Qt::AlignVCenter, icons[i]);
    for (int s = 0; s < sides.size(); ++s) {
      const int side = sides[s];
      const QPixmap pix = icon.pixmap(side, side);
      p.drawPixmap(labelWidth + s * cell + (cell - side) / 2, top + (cell - side) / 2, pix);
      // The same pixmap again, on the dark half.
      p.drawPixmap(labelWidth + (sides.size() + s) * cell + (cell - side) / 2, top + (cell - side) / 2, pix);
    }
    const QPixmap off = icon.pixmap(QSize(24, 24), QIcon::Disabled);
    // The 24-pixel disabled look, centred in the eleventh cell by the 16-pixel offset.
    p.drawPixmap(labelWidth + 2 * sides.size() * cell + 16, top + 16, off);
  }
  p.end();
  // Two columns of 84 × 4 + 140 = 476 pixels and two rows of 100, so 952 by 200.
  QImage strips(2 * (84 * 4 + 140), 2 * 100, QImage::Format_RGB32);
  strips.fill(QColor(0xf0, 0xf0, 0xf0));
  QPainter q(&strips);
  for (int i = 0; i < 4; ++i) {
    const QImage strip = Artwork::Render(QString::fromLatin1(kStrips[i]));
    const int x = (i % 2) * (84 * 4 + 140);
    const int y = (i / 2) * 100;
    q.drawImage(x + 10, y + 40, strip);
    // Each strip is drawn once unscaled at the left, then stretched into 336 by 80 to its right.
    q.drawImage(QRect(x + 120, y + 10, 84 * 4, 80), strip);
  }
  q.end();
  // The button sheet is not written if the icon sheet failed.
  return Save(sheet, dir, "artwork-icons") && Save(strips, dir, "artwork-buttons");
}

bool Toolbars(const QString& dir) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* main = new QToolBar(&host);
  for (const char* name : {"connect", "|", "open-archive", "open-file", "|", "clear-entries", "|", "save", "email", "|",
                           "play", "stop", "|", "cue-list"}) {
    if (QString::fromLatin1(name) == QLatin1String("|")) {
      main->addSeparator();
    } else {
      main->addAction(Artwork::Icon(QString::fromLatin1(name)), QString::fromLatin1(name));
    }
  }
  // Separators count as actions, so the third from the end of this list is "stop".
  main->actions()[main->actions().size() - 3]->setEnabled(false);  // Stop while idle
  auto* cue = new QToolBar(&host);
  cue->setIconSize(QSize(16, 16));
  for (const char* name : {"play", "stop", "|", "show-selection", "|", "move-up", "move-down", "|", "edit-notes", "|",
                           "remove", "|", "save", "email"}) {
    if (QString::fromLatin1(name) == QLatin1String("|")) {
      cue->addSeparator();
    } else {
      cue->addAction(Artwork::Icon(QString::fromLatin1(name)), QString::fromLatin1(name));
    }
  }
  layout->addWidget(main);
  layout->addWidget(cue);
  // Shown before grabbing, so the layout has sized the toolbars.
  host.show();
  return Save(host.grab().toImage(), dir, "artwork-toolbars");
}

// Buttons left, text over the waveform, meter and volume right, as the player panel arranges
// them, to judge the button strips at their real size.
bool PanelControls(const QString& dir) {
  bool ok = true;
  QWidget panel;
  panel.resize(760, 84);
  auto* grid = new QGridLayout(&panel);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(3);
  // A frame that fails to load clears ok, but the button is still added so the panel keeps its
  // shape.
  auto button = [&](const char* strip, int row, int column, bool enabled) {
    auto* b = new CBmpButton(&panel);
    if (!b->LoadBitmapFrames(QString::fromLatin1(strip), Artwork::kButtonFrameWidth, Artwork::kButtonMask)) ok = false;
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
  // The waveform spans rows 1 and 2 of column 2, beside the two button rows.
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
  // Only the middle column grows, taking the panel's spare width.
  grid->setColumnStretch(2, 1);
  panel.show();

  AbsoluteTime start;
  // Skipped once ok is false; otherwise any rejected field also fails the run.
  ok = ok && start.SetYear(2024) && start.SetMonth(3) && start.SetDay(5) && start.SetHour(10) && start.SetMinute(0) &&
       start.SetSecond(15);
  wave->SetRange(0, 3600000);
  wave->SetTimeInfo(start.GetTimeT(), 3600000);
  // Minutes 20 to 40 of the hour, the span the label's text names.
  wave->SetSelectionValues(1200000, 2400000);
  play->setFocus();
  return Save(panel.grab().toImage(), dir, "panel-controls") && ok;
}

}  // namespace

// Exits with 2 on wrong usage and with 1 if any sheet failed to load or write.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_artwork_sheets OUT_DIR\n");
    return 2;
  }
  QApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  // The & instead of && makes all three sheets run even after one fails.
  const bool ok = IconsAndStrips(dir) & Toolbars(dir) & PanelControls(dir);
  return ok ? 0 : 1;
}
