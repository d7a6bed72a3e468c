// The waveform control of the player panel: one entry as a time line from its start (left
// edge) to its end (right edge), with a band showing the level envelope of the sound where it
// is known, a white line for every minute with its time from the entry's start, the selection
// darkened, the playhead while playing and a text caret. A click places the caret, a drag
// selects a stretch, a double-click selects everything. From the keyboard Left and Right move
// the caret by a second (Shift extends the selection), Home and End go to the entry's ends.
//
// The logic lives in WaveCtrlModel; this widget feeds it the mouse and focus, draws the
// model's picture into its own CDib and copies it to the screen with CDrawDib (one copy per
// paint, no background erase, so repainting at every drag step does not flicker).
//
// Notifications are signals with direct connections: the receiver handles them before the
// operation that caused them returns, and may call back into the control.
// Main thread only.
#pragma once

#include <QFrame>
#include <QTimer>
#include <cstdint>

#include "ui/CDib.h"
#include "ui/CDrawDib.h"
#include "ui/WaveCtrlModel.h"

namespace kestrune {

class CWaveCtrl : public QFrame {
  Q_OBJECT

 public:
  explicit CWaveCtrl(QWidget* parent = nullptr);
  ~CWaveCtrl() override;

  // Puts a new control where `placeholder` stands (geometry, layout slot, name) and deletes
  // the placeholder. nullptr when the placeholder has no parent.
  static CWaveCtrl* CreateInPlace(QWidget* placeholder);

  void SetRange(uint32_t start, uint32_t end);
  void SetTimeInfo(int64_t startTime, uint32_t durationMs);
  [[nodiscard]] uint32_t PixelToValue(int x) const { return model_.PixelToValue(x); }
  [[nodiscard]] int ValueToPixel(uint32_t value) const { return model_.ValueToPixel(value); }
  [[nodiscard]] uint32_t GetCursorValue() const { return model_.GetCursorValue(); }
  // Moves the caret; sends nothing.
  void SetCursorValue(uint32_t value);
  // Each sends msgCWaveCtrlSetSel and repaints.
  void SetSelectionPixels(int a, int b);
  void SetSelectionValues(uint32_t a, uint32_t b);
  [[nodiscard]] bool GetSelection(uint32_t& start, uint32_t& end) const {
    return model_.GetSelection(start, end);
  }

  // The level envelope of the entry's segment (null: none), value 0 standing for
  // `segmentOffsetMs` into the segment. Repaints when the envelope or its revision changed
  // since it was last given, so the owner may hand it over on every tick.
  void SetEnvelope(std::shared_ptr<const LevelEnvelope> envelope, uint32_t segmentOffsetMs);
  // The position playing now (a value), or nothing: the playhead, drawn whether or not the
  // control has the focus.
  void SetPlayhead(std::optional<uint32_t> value);

  [[nodiscard]] const WaveCtrlModel& Model() const { return model_; }
  // The caret is shown while the control has the focus or after a press.
  [[nodiscard]] bool CaretShown() const { return caretShown_; }
  // The back buffer (the client size; empty when it could not be made).
  [[nodiscard]] const CDib& BackBuffer() const { return dib_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The selection changed: `notEmpty` as its pixels, `control` this control. Sent for every
  // press, drag step, double-click and SetSelectionPixels/Values.
  void msgCWaveCtrlSetSel(bool notEmpty, CWaveCtrl* control);
  // The button was released over or left of the control; the caret stands there.
  void msgCWaveCtrlSetPos(CWaveCtrl* control);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  [[nodiscard]] int ClientX(const QMouseEvent* event) const;
  void DrawRuler(QPainter& painter, const QRect& client);
  void Apply(const WaveCtrlNotice& notice);
  void ShowCaret();
  void RestartBlink();

  WaveCtrlModel model_;
  CDib dib_;
  CDrawDib drawDib_;
  bool created_ = false;
  bool caretShown_ = false;
  bool caretBlinkOn_ = true;
  QTimer blink_;
  uint64_t envelopeRevision_ = 0;
  uint32_t envelopeOffsetMs_ = 0;
};

}  // namespace kestrune
