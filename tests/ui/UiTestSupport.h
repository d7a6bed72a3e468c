// Shared by the widget tests: the one QApplication of the test binary (made before the first
// test, offscreen unless the environment says otherwise) and the pictures the tests save
// when KESTRUNE_SCREENSHOT_DIR names a folder (./run screenshots does).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;
class QImage;

namespace uitest {

// How long a widget test waits for the state it needs before it fails.
constexpr int kWaitMs = 20000;

// While it lives, every message box that shows is answered at once with its default button
// (its escape button when it has no default), or with `answer` where the box has that button;
// the texts are kept in order.
class BoxAnswerer : public QObject {
 public:
  explicit BoxAnswerer(int answer = 0);  // a QMessageBox::StandardButton; 0: the default
  ~BoxAnswerer() override;
  QStringList texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int answer_;
};

// Saves `widget` grabbed as NAME.png into the screenshot folder; does nothing without one.
void SaveShot(QWidget& widget, const QString& name);
void SaveShot(const QImage& image, const QString& name);

}  // namespace uitest
