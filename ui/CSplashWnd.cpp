/*
 * Shows a start-up picture as a frameless, top-most window for at least a minimum time, ending
 * early only when a modal window opens. Show starts a single-shot timer and an application-wide
 * event filter; Close, the timer, the filter and the destructor all end in Finish, whose started_
 * check lets closed() go out only once per Show.
 */
#include "ui/CSplashWnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "ui/Artwork.h"

namespace kestrune {

CSplashWnd::CSplashWnd() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &CSplashWnd::Finish);
}

CSplashWnd::~CSplashWnd() {
  if (started_) {
    Finish();
  }
}

bool CSplashWnd::Create(const QString& bitmap, QWidget* parent) {
  // The device pixel ratio rounded up, at least 1: a ratio of 1.25 gives 2.
  const int scale = std::max(1, static_cast<int>(std::ceil(qApp->devicePixelRatio())));
  const bool vector = bitmap.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  QImage picture = Artwork::Render(bitmap, vector ? scale : 1);
  if (picture.isNull()) {
    return false;
  }
  // With ratio 2, an image of 600x400 pixels gives a window of 300x200.
  picture.setDevicePixelRatio(vector ? scale : 1);
  picture_ = picture;
  setParent(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("SplashWnd"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Disabled, so the picture takes no clicks or keys.
  setEnabled(false);
  setFixedSize(picture_.deviceIndependentSize().toSize());
  return true;
}

void CSplashWnd::Show(uint32_t minimumMs) {
  if (picture_.isNull()) {
    return;
  }
  QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : nullptr;
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  if (screen != nullptr) {
    QRect frame = rect();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
  // Paints at once, before the event loop runs again.
  repaint();
  minimumMs_ = minimumMs;
  started_ = true;
  // Lets eventFilter see every widget that is shown, so a modal window can end the splash.
  qApp->installEventFilter(this);
  shown_.start();
  // Clamped so the value fits in the int that QTimer takes.
  timer_.start(static_cast<int>(std::min<uint32_t>(minimumMs, 0x7FFFFFFF)));
}

void CSplashWnd::Close() {
  if (!started_) {
    return;
  }
  const qint64 elapsed = shown_.elapsed();
  if (elapsed >= minimumMs_) {
    Finish();
    return;
  }
  // Waiting here would keep the main window from painting; the running timer ends it.
  timer_.start(static_cast<int>(minimumMs_ - elapsed));
}

void CSplashWnd::Finish() {
  // Stopping first keeps a pending timeout from calling Finish again.
  timer_.stop();
  if (!started_) {
    return;
  }
  started_ = false;
  qApp->removeEventFilter(this);
  hide();
  emit closed();
}

void CSplashWnd::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), picture_);
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
    const auto* widget = static_cast<QWidget*>(watched);
    // Only a modal top-level window ends it; plain windows and child widgets do not.
    if (widget->isWindow() && widget->isModal()) Finish();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrune
