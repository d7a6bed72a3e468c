#include "ui/CStatusDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ui/Artwork.h"

namespace kestrune {

// The text (its lines split at "\n") that is only kept when set and drawn when painted. The
// height follows the number of lines; each line is cut with an ellipsis where it is too wide.
// An index read names every item it reads, hundreds of thousands a second: the line is drawn
// at most every kRepaintMs (the eye sees no more), the last text always.
class StatusTextLine final : public QWidget {
 public:
  static constexpr int kRepaintMs = 40;

  explicit StatusTextLine(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaint_.setSingleShot(true);
    connect(&repaint_, &QTimer::timeout, this, [this] { update(); });
  }
  // True when the number of lines changed (the window may need another height).
  bool SetText(std::string_view text) {
    if (text == text_) return false;
    const int lines = LineCount();
    text_.assign(text);
    if (LineCount() == lines) {
      ScheduleRepaint();
      return false;
    }
    update();
    updateGeometry();
    return true;
  }
  QString Text() const { return QString::fromStdString(text_); }
  QSize sizeHint() const override {
    return {fontMetrics().averageCharWidth() * 50, fontMetrics().lineSpacing() * LineCount() + 4};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    painted_.start();
    QPainter painter(this);
    const QStringList lines = Text().split(QLatin1Char('\n'));
    const int lineHeight = fontMetrics().lineSpacing();
    // The block of lines sits in the middle, as the single line did.
    QRect line(0, (height() - lineHeight * int(lines.size())) / 2, width(), lineHeight);
    for (const QString& text : lines) {
      painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       fontMetrics().elidedText(text, Qt::ElideRight, width()));
      line.translate(0, lineHeight);
    }
  }

 private:
  int LineCount() const { return 1 + int(std::count(text_.begin(), text_.end(), '\n')); }
  void ScheduleRepaint() {
    if (repaint_.isActive()) return;
    const qint64 since = painted_.isValid() ? painted_.elapsed() : kRepaintMs;
    if (since >= kRepaintMs) {
      update();
    } else {
      repaint_.start(int(kRepaintMs - since));
    }
  }

  std::string text_;
  QTimer repaint_;
  QElapsedTimer painted_;
};

CStatusDlg::CStatusDlg(QWidget* owner)
    // Without a parent: a child window would be disabled with the owner.
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint), owner_(owner) {
  setObjectName(QStringLiteral("statusDialog"));
  setModal(false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(12);
  auto* icon = new QLabel(this);
  icon->setPixmap(Artwork::Icon(QStringLiteral("status")).pixmap(32, 32));
  layout->addWidget(icon);
  line_ = new StatusTextLine(this);
  line_->SetText("Connecting to server...");
  layout->addWidget(line_, 1);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("statusCancel"));
  layout->addWidget(cancelButton_);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
  adjustSize();
}

void CStatusDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // A frameless window: a thin line shows where it ends. (Drawn, not a style sheet: the first
  // style sheet of a program costs tens of milliseconds of its start.)
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CStatusDlg::Show(std::string_view text) {
  // A progress line under the text (or its end) changes the height; the top stays put.
  if (line_->SetText(text)) adjustSize();
  if (shown_) return;
  shown_ = true;
  if (owner_ != nullptr) {
    owner_->setEnabled(false);
    if (QWindow* ownerWindow = owner_->windowHandle()) {
      (void)winId();
      windowHandle()->setTransientParent(ownerWindow);
    }
    const QRect frame = owner_->frameGeometry();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    move(frame.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  if (companion_) companion_->setEnabled(false);
  setEnabled(true);
  show();
  KeepOnTop();
}

void CStatusDlg::KeepOnTop() {
  // The disabled windows can still be brought up by the window manager (a click, the task
  // bar); the dialog must never end up under them, or the program looks frozen.
  qApp->installEventFilter(this);
  raise();
  activateWindow();
}

bool CStatusDlg::eventFilter(QObject* watched, QEvent* event) {
  // Any of the program's windows that the dialog disabled (the main window, the cue list
  // window), not a box or dialog that may come up over it.
  if (shown_ && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) && watched != this &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
      !static_cast<QWidget*>(watched)->isEnabled()) {
    // Once the window system has finished putting the other window up.
    QTimer::singleShot(0, this, [this] {
      if (!shown_) return;
      raise();
      activateWindow();
    });
  }
  return QDialog::eventFilter(watched, event);
}

void CStatusDlg::Hide() {
  if (!shown_) return;
  shown_ = false;
  if (owner_ != nullptr) owner_->setEnabled(true);
  if (companion_) companion_->setEnabled(true);
  qApp->removeEventFilter(this);
  hide();
  if (owner_ != nullptr) owner_->activateWindow();
}

QString CStatusDlg::Text() const { return line_->Text(); }

void CStatusDlg::reject() {
  if (cancel_) cancel_();
}

void CStatusDlg::closeEvent(QCloseEvent* event) {
  // Only the document hides it.
  event->ignore();
  reject();
}

}  // namespace kestrune
