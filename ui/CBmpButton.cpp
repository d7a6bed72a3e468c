/*
 * Implements the frame-strip button. LoadBitmapFrames renders the picture, makes opaque
 * mask-coloured pixels transparent and cuts the result into pixmaps, and paintEvent draws the
 * frame that CurrentFrame picks from the enabled state, pressed_ and focus. Mouse press and
 * release drive pressed_ and emit clicked. Space, Enter and Return reach Click through
 * keyPressEvent, after event has claimed them from the window's shortcuts. toggle_ decides whether
 * pressed_ latches or springs back.
 */
#include "ui/CBmpButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <cmath>

#include "ui/AccessibleControls.h"
#include "ui/Artwork.h"
#include "ui/CreateInPlace.h"

namespace kestrune {

namespace {

// Keypad Enter arrives with the keypad modifier, so that bit is ignored; any other modifier, such
// as Shift+Space, makes the key no press.
bool IsPressKey(const QKeyEvent* event) {
  const int key = event->key();
  return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
         (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

CBmpButton::CBmpButton(QWidget* parent) : QWidget(parent) {
  // Each button registers the accessibility support itself, so it is described to screen readers
  // whichever control is made first.
  InstallAccessibleControls();
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CBmpButton* CBmpButton::CreateInPlace(QWidget* placeholder) {
  auto* button = new CBmpButton();
  // A placeholder without a parent cannot be replaced, and the new button would have no owner, so
  // it is deleted here.
  if (!ReplacePlaceholder(placeholder, button)) {
    delete button;
    return nullptr;
  }
  return button;
}

bool CBmpButton::LoadBitmapFrames(const QString& bitmap, int frameWidth, QRgb mask) {
  // Whole device pixels per picture pixel keep the strip's pixel-aligned edges sharp.
  const int scale = std::max(1, static_cast<int>(std::ceil(devicePixelRatioF())));
  const bool vector = bitmap.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  // Raster pictures are used at their own size; only SVG is drawn at the whole-number scale, so a
  // ratio of 1.5 gives 2.
  const QImage picture = Artwork::Render(bitmap, vector ? scale : 1);
  if (picture.isNull()) {
    return false;
  }
  frames_.clear();
  const int pixelScale = vector ? scale : 1;
  const int frameDevice = frameWidth * pixelScale;
  // For example, an 84 x 20 SVG strip at scale 2 renders as 168 x 40, and frameWidth 21 gives
  // frameDevice 42. A zero width, or a frame wider than the picture, leaves the button with no
  // frames and repaints it.
  if (frameWidth <= 0 || frameDevice > picture.width()) {
    update();
    return false;
  }
  QImage masked = picture.convertToFormat(QImage::Format_ARGB32);
  // The mask's alpha byte is dropped and only fully opaque pixels are compared, so
  // semi-transparent edge pixels keep their colour.
  const QRgb key = mask & 0xFFFFFF;
  for (int y = 0; y < masked.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x) {
      if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFF) == key) {
        line[x] = 0;
      }
    }
  }
  // Leftover columns narrower than a frame are dropped: 170 pixels at 42 per frame make 4 frames.
  const int count = masked.width() / frameDevice;
  for (int i = 0; i < count; ++i) {
    QPixmap frame = QPixmap::fromImage(masked.copy(i * frameDevice, 0, frameDevice, masked.height()));
    // The ratio makes each pixmap paint at frameWidth logical pixels, so the button's size does
    // not depend on the screen scale.
    frame.setDevicePixelRatio(pixelScale);
    frames_.push_back(frame);
  }
  // The height is divided back into logical pixels: 40 device rows at scale 2 give 20.
  setFixedSize(frameWidth, masked.height() / pixelScale);
  update();
  return true;
}

CBmpButton::Frame CBmpButton::CurrentFrame() const {
  // Disabled wins over pressed, and pressed over focused, so a focused button held down shows the
  // pressed frame.
  if (!isEnabled()) {
    return kDisabled;
  }
  if (pressed_) {
    return kPressed;
  }
  if (hasFocus()) {
    return kFocused;
  }
  return kNormal;
}

QSize CBmpButton::sizeHint() const {
  if (frames_.isEmpty()) {
    return {Artwork::kButtonFrameWidth, 20};
  }
  return frames_.front().deviceIndependentSize().toSize();
}

void CBmpButton::paintEvent(QPaintEvent* /*event*/) {
  const int frame = CurrentFrame();
  // A strip with fewer frames than the state needs, such as two frames while focused, paints
  // nothing.
  if (frame >= frames_.size()) {
    return;
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, frames_[frame]);
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The frame is inset by 2 pixels so it sits inside the button's edge.
    option.rect = rect().adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void CBmpButton::Click() {
  if (!isEnabled()) return;
  // A push button stays unpressed: a key click only flips a toggle, then repaints.
  if (toggle_) pressed_ = !pressed_;
  update();
  emit clicked();
}

bool CBmpButton::event(QEvent* event) {
  // The window's Space and Enter keys must not take these from a focused button.
  if (event->type() == QEvent::ShortcutOverride && IsPressKey(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void CBmpButton::keyPressEvent(QKeyEvent* event) {
  if (!IsPressKey(event)) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  Click();
}

void CBmpButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // A toggle flips on press, so it is drawn in its new state while held; a push button shows
  // pressed until release.
  pressed_ = toggle_ ? !pressed_ : true;
  update();
  event->accept();
}

void CBmpButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  if (!toggle_) {
    pressed_ = false;
  }
  update();
  event->accept();
  // Releasing outside the button emits no click, though a toggle keeps the state it took on press.
  if (rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

void CBmpButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    // A disabled button gets no release, so a push button disabled while held down would
    // come back drawn pressed.
    if (!isEnabled() && !toggle_) {
      pressed_ = false;
    }
    update();
  }
}

void CBmpButton::focusInEvent(QFocusEvent* event) {
  // The repaint makes the focused frame and the focus rectangle appear or vanish.
  update();
  QWidget::focusInEvent(event);
}

void CBmpButton::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace kestrune
