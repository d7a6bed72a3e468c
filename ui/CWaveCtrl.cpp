#include "ui/CWaveCtrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/AccessibleControls.h"
#include "ui/CreateInPlace.h"
#include "ui/WaveCtrlPainter.h"
#include "ui/WaveRuler.h"

namespace kestrune {

CWaveCtrl::CWaveCtrl(QWidget* parent) : QFrame(parent) {
  InstallAccessibleControls();
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Every paint covers the whole widget (frame and buffer), so nothing needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  drawDib_.Open();
  blink_.setTimerType(Qt::CoarseTimer);
  connect(&blink_, &QTimer::timeout, this, [this] {
    caretBlinkOn_ = !caretBlinkOn_;
    update();
  });
}

CWaveCtrl::~CWaveCtrl() {
  dib_.Free();
  drawDib_.Close();
}

CWaveCtrl* CWaveCtrl::CreateInPlace(QWidget* placeholder) {
  auto* control = new CWaveCtrl();
  if (!ReplacePlaceholder(placeholder, control)) {
    delete control;
    return nullptr;
  }
  return control;
}

QSize CWaveCtrl::sizeHint() const { return {400, 48}; }

QSize CWaveCtrl::minimumSizeHint() const { return {40, 16}; }

void CWaveCtrl::SetRange(uint32_t start, uint32_t end) {
  model_.SetRange(start, end);
  update();
}

void CWaveCtrl::SetTimeInfo(int64_t startTime, uint32_t durationMs) {
  model_.SetTimeInfo(startTime, durationMs);
  update();
}

void CWaveCtrl::SetEnvelope(std::shared_ptr<const LevelEnvelope> envelope, uint32_t segmentOffsetMs) {
  const uint64_t revision = envelope ? envelope->Revision() : 0;
  if (envelope.get() == model_.Envelope() && revision == envelopeRevision_ && segmentOffsetMs == envelopeOffsetMs_) {
    return;
  }
  envelopeRevision_ = revision;
  envelopeOffsetMs_ = segmentOffsetMs;
  model_.SetEnvelope(std::move(envelope), segmentOffsetMs);
  update();
}

void CWaveCtrl::SetPlayhead(std::optional<uint32_t> value) {
  if (model_.SetPlayhead(value)) update();
}

void CWaveCtrl::SetCursorValue(uint32_t value) {
  if (model_.SetCursorValue(value) && caretShown_) {
    RestartBlink();
    update();
  }
}

void CWaveCtrl::SetSelectionPixels(int a, int b) { Apply(model_.SetSelectionPixels(a, b)); }

void CWaveCtrl::SetSelectionValues(uint32_t a, uint32_t b) {
  Apply(model_.SetSelectionValues(a, b));
}

int CWaveCtrl::ClientX(const QMouseEvent* event) const {
  return static_cast<int>(std::floor(event->position().x())) - contentsRect().left();
}

void CWaveCtrl::Apply(const WaveCtrlNotice& notice) {
  if (notice.caretMoved && caretShown_) {
    RestartBlink();
  }
  if (notice.caretMoved || notice.selectionSet) {
    update();
  }
  if (notice.selectionSet) {
    emit msgCWaveCtrlSetSel(notice.selectionNotEmpty, this);
  }
  if (notice.positionSet) {
    emit msgCWaveCtrlSetPos(this);
  }
  if (notice.caretMoved || notice.selectionSet) AnnounceValue(this);
}

void CWaveCtrl::ShowCaret() {
  if (!caretShown_) {
    caretShown_ = true;
    RestartBlink();
    update();
  }
}

void CWaveCtrl::RestartBlink() {
  caretBlinkOn_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (flash > 0) {
    blink_.start(flash / 2);
  }
}

void CWaveCtrl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect client = contentsRect();
  // The frame's own pixels first: the widget is opaque, so nothing else fills them.
  painter.fillRect(rect(), palette().window());
  drawFrame(&painter);
  DrawWaveCtrl(dib_, model_, isEnabled());
  if (!drawDib_.Draw(dib_, painter, client.left(), client.top(), dib_.Width(), dib_.Height())) {
    painter.fillRect(client, Qt::white);
  }
  if (isEnabled()) DrawRuler(painter, client);
  // While playing the caret runs with the playhead; it would only invert the playhead's colour.
  const std::optional<int> playhead = model_.PlayheadX();
  const bool underPlayhead = playhead && model_.CaretX() >= *playhead && model_.CaretX() <= *playhead + 1;
  if (caretShown_ && caretBlinkOn_ && isEnabled() && !underPlayhead) {
    // A caret one pixel wide and as high as the client area, inverting what lies under it.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(QRect(client.left() + model_.CaretX(), client.top(), 1, client.height()),
                     Qt::black);
  }
}

void CWaveCtrl::DrawRuler(QPainter& painter, const QRect& client) {
  QFont small = font();
  small.setPixelSize(std::clamp(client.height() / 5, 8, 11));
  const QFontMetrics metrics(small);
  const bool withHours = model_.Duration() >= 3600000;
  const int gap = 6;
  const int textWidth = metrics.horizontalAdvance(QString::fromStdString(WaveRulerText(0, withHours)));
  const std::vector<WaveRulerLabel> labels = WaveRulerLabels(model_, textWidth + gap);
  if (labels.empty()) return;
  painter.setFont(small);
  // Just inside the band's top edge, on a light patch so the text reads over the envelope.
  const int top = client.top() + client.height() / 10 + 1;
  for (const WaveRulerLabel& label : labels) {
    const QRect box(client.left() + label.x + 2, top, textWidth + 2, metrics.height());
    painter.fillRect(box, QColor(255, 255, 255, 190));
    painter.setPen(QColor(32, 40, 64));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(label.text));
  }
}

void CWaveCtrl::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const QRect client = contentsRect();
  // A buffer that cannot be made leaves the control without width: it then draws nothing
  // and maps everything to the start of its range.
  if (!dib_.Create(client.width(), client.height())) {
    dib_.Free();
  }
  if (!created_) {
    created_ = true;
    model_.Create(dib_.Width());
  } else {
    model_.Resize(dib_.Width());
  }
}

void CWaveCtrl::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    update();
  }
}

void CWaveCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QFrame::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  Apply(model_.Press(ClientX(event), static_cast<uint32_t>(event->timestamp())));
  ShowCaret();
  event->accept();
}

void CWaveCtrl::mouseMoveEvent(QMouseEvent* event) {
  // Only a held left button drags; a drag cut short (the control disabled under the mouse)
  // must not go on with another button.
  if (event->buttons() & Qt::LeftButton) {
    Apply(model_.Move(ClientX(event), static_cast<uint32_t>(event->timestamp())));
  }
  event->accept();
}

void CWaveCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QFrame::mouseReleaseEvent(event);
    return;
  }
  Apply(model_.Release(ClientX(event)));
  event->accept();
}

void CWaveCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double-click selects everything; it neither drags nor moves the
  // caret (the release that follows does).
  if (event->button() != Qt::LeftButton) {
    QFrame::mouseDoubleClickEvent(event);
    return;
  }
  Apply(model_.DoubleClick());
  event->accept();
}

void CWaveCtrl::keyPressEvent(QKeyEvent* event) {
  std::optional<WaveCtrlModel::Step> step;
  switch (event->key()) {
    case Qt::Key_Left: step = WaveCtrlModel::Step::kBack; break;
    case Qt::Key_Right: step = WaveCtrlModel::Step::kForward; break;
    case Qt::Key_Home: step = WaveCtrlModel::Step::kStart; break;
    case Qt::Key_End: step = WaveCtrlModel::Step::kEnd; break;
    default: break;
  }
  const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (!step || others != Qt::NoModifier) {
    QFrame::keyPressEvent(event);
    return;
  }
  ShowCaret();
  Apply(model_.Key(*step, (event->modifiers() & Qt::ShiftModifier) != 0));
  event->accept();
}

void CWaveCtrl::focusInEvent(QFocusEvent* event) {
  ShowCaret();
  QFrame::focusInEvent(event);
}

void CWaveCtrl::focusOutEvent(QFocusEvent* event) {
  if (caretShown_) {
    caretShown_ = false;
    blink_.stop();
    update();
  }
  QFrame::focusOutEvent(event);
}

}  // namespace kestrune
