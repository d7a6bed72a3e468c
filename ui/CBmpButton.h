// A button that draws itself from a strip of equal frames of one picture: 0 normal,
// 1 pressed, 2 focused, 3 disabled. Pixels of the mask colour are transparent. It works as a
// push button (pressed while the mouse button is down) or as a toggle (each press turns it
// on or off; drawn pressed while on). A release over the button is a click.
//
// With the focus it takes Space, Enter and Return as a click (before the window's keys: Space
// on a focused Add adds, it does not play) and draws a dotted focus frame inside its edge.
// Main thread only.
#pragma once

#include <QPixmap>
#include <QRgb>
#include <QVector>
#include <QWidget>

namespace kestrune {

class CBmpButton : public QWidget {
  Q_OBJECT

 public:
  enum Frame { kNormal = 0, kPressed = 1, kFocused = 2, kDisabled = 3 };

  explicit CBmpButton(QWidget* parent = nullptr);

  // Puts a new button where `placeholder` stands (geometry, layout slot, name) and deletes
  // the placeholder. nullptr when the placeholder has no parent.
  static CBmpButton* CreateInPlace(QWidget* placeholder);

  // Reads the picture at `bitmap` (SVG is drawn at the screen's scale), cuts it into frames
  // `frameWidth` pixels wide with `mask` transparent, and sizes the button to one frame
  // without moving it. False when the picture cannot be read (old frames and size stay), or
  // when it cannot be cut (the old frames are gone then, the size stays).
  [[nodiscard]] bool LoadBitmapFrames(const QString& bitmap, int frameWidth, QRgb mask);
  void SetToggle(bool on) { toggle_ = on; }
  // What a release over the button does: a toggle flips; clicked() goes out. Nothing while
  // disabled.
  void Click();

  [[nodiscard]] bool IsToggle() const { return toggle_; }
  [[nodiscard]] bool IsPressed() const { return pressed_; }
  [[nodiscard]] int FrameCount() const { return static_cast<int>(frames_.size()); }
  // The frame a paint draws now.
  [[nodiscard]] Frame CurrentFrame() const;

  QSize sizeHint() const override;

 signals:
  // The left button was released over the button.
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QVector<QPixmap> frames_;
  bool pressed_ = false;
  bool toggle_ = false;
};

}  // namespace kestrune
