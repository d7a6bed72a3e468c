// The start-up picture. Shown centred on the screen for at least a minimum time; closing it
// early only asks for it to go once that time is up, so the main window can paint meanwhile.
// A modal window that opens meanwhile (a login asked for at start-up, a box) ends it at once:
// the picture stays on top and would hide what the user must answer. When it goes it sends
// closed() exactly once. Main thread only.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>

namespace kestrune {

class CSplashWnd : public QWidget {
  Q_OBJECT

 public:
  CSplashWnd();
  // Closes (and so sends closed()) when it is still on screen.
  ~CSplashWnd() override;

  // Reads the picture and makes the (hidden) window, owned by `parent`, at the picture's
  // size. False when the picture cannot be read; Show and Close then do nothing and nothing
  // is ever sent.
  [[nodiscard]] bool Create(const QString& bitmap, QWidget* parent);
  // Centres the window on the screen, shows and paints it at once, and starts counting the
  // minimum; after `minimumMs` it closes by itself.
  void Show(uint32_t minimumMs);
  // Goes at once when the minimum has passed, else as soon as it has.
  void Close();

  [[nodiscard]] bool Started() const { return started_; }
  [[nodiscard]] uint32_t MinimumMs() const { return minimumMs_; }
  [[nodiscard]] const QImage& Picture() const { return picture_; }

 signals:
  // The splash went (hidden); sent once per Show.
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Finish();

  QImage picture_;
  uint32_t minimumMs_ = 0;
  bool started_ = false;
  QElapsedTimer shown_;
  QTimer timer_;
};

}  // namespace kestrune
