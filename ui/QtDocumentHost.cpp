/*
 * Carries the document's requests into Qt widgets: message boxes, a status dialog made on first
 * use, the title and status text, view updates for the main window, the modal dialogs, one-shot
 * timers and a nested wait. While no frame is attached, calls that need the main window do
 * nothing, but the title and status text are stored and SetFrame applies them later. Document
 * events go through the QtMainLoop given at construction, including the status dialog's cancel.
 */
#include "ui/QtDocumentHost.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "desktop/DesktopRegistration.h"
#include "foundation/ISettings.h"
#include "ui/CMainFrame.h"
#include "ui/CStatusDlg.h"
#include "ui/DialogRunners.h"
#include "ui/QtMainLoop.h"

namespace kestrune {

namespace {

// Adapts a QTimer to IOneShotTimer. Each Start replaces the handler and restarts the countdown, so
// only the last handler given fires.
class QtOneShotTimer final : public IOneShotTimer {
 public:
  QtOneShotTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The handler may restart the timer.
      std::function<void()> fire = fire_;
      // Calling a copy means a Start made inside the handler, which replaces fire_, does not
      // destroy the function while it is still running.
      if (fire) fire();
    });
  }
  void Start(uint32_t ms, std::function<void()> fire) override {
    fire_ = std::move(fire);
    timer_.start(static_cast<int>(ms));
  }
  void Stop() override { timer_.stop(); }

 private:
  QTimer timer_;
  std::function<void()> fire_;
};

}  // namespace

QtDocumentHost::QtDocumentHost(QtMainLoop& loop) : loop_(loop) {}

QtDocumentHost::~QtDocumentHost() = default;

// The status dialog is dropped on every call, detaching included, because it was parented to the
// old frame. A new frame then gets the stored title and status text, which is "Ready" until the
// document sets one.
void QtDocumentHost::SetFrame(CMainFrame* frame) {
  frame_ = frame;
  status_.reset();
  if (frame == nullptr) return;
  frame->SetDocumentTitle(QString::fromStdString(title_));
  frame->SetStatusText(QString::fromStdString(statusText_));
}

CStatusDlg* QtDocumentHost::StatusDialog() {
  // A dialog is made only once a frame exists. Its cancel posts document event 1 with argument 0,
  // so the document handles the cancel from the event queue rather than inside the dialog's
  // callback.
  if (!status_ && frame_) {
    status_ = std::make_unique<CStatusDlg>(frame_.data());
    status_->SetCancelHandler([this] { PostDocEvent(1, 0); });
  }
  return status_.get();
}

QWidget* QtDocumentHost::Parent() const { return frame_.data(); }

BoxAnswer QtDocumentHost::ShowMessageBox(const MessageBoxRequest& request) {
  // Before a frame is attached, Parent() is null and the box has no parent.
  QMessageBox box(Parent());
  box.setObjectName(QStringLiteral("messageBox"));
  box.setWindowTitle(request.caption.empty() ? QString::fromLatin1(CMainFrame::kAppTitle)
                                             : QString::fromStdString(request.caption));
  // Texts carry names from outside (a link's archive, a server's reply): never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(request.text));
  switch (request.kind) {
    case BoxKind::kError: box.setIcon(QMessageBox::Critical); break;
    case BoxKind::kWarning: box.setIcon(QMessageBox::Warning); break;
    case BoxKind::kQuestion: box.setIcon(QMessageBox::Question); break;
    case BoxKind::kInformation: box.setIcon(QMessageBox::Information); break;
  }
  switch (request.buttons) {
    case BoxButtons::kOk: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::kYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case BoxButtons::kOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
  }
  // exec returns the value of the standard button that was clicked, which is mapped to the
  // matching answer; for example, Yes gives kYes.
  const int answer = box.exec();
  switch (answer) {
    case QMessageBox::Yes: return BoxAnswer::kYes;
    case QMessageBox::No: return BoxAnswer::kNo;
    case QMessageBox::Cancel: return BoxAnswer::kCancel;
    case QMessageBox::Ok: return BoxAnswer::kOk;
    default:
      // Closed by the window manager: the safe answer of each kind.
      if (request.buttons == BoxButtons::kYesNo) return BoxAnswer::kNo;
      // For example, an Ok box closed this way answers kOk, and an Ok/Cancel box answers kCancel.
      return request.buttons == BoxButtons::kOkCancel ? BoxAnswer::kCancel : BoxAnswer::kOk;
  }
}

void QtDocumentHost::ShowStatus(std::string_view text) {
  // This creates the dialog if needed; with no frame attached there is no dialog and the text is
  // not shown.
  if (CStatusDlg* status = StatusDialog()) status->Show(text);
}

void QtDocumentHost::HideStatus() {
  // Hiding never creates the dialog.
  if (status_) status_->Hide();
}

void QtDocumentHost::SetTitle(std::string_view title) {
  // The title is kept even without a frame, so a frame attached later still shows it.
  title_.assign(title);
  if (frame_) frame_->SetDocumentTitle(QString::fromStdString(title_));
}

void QtDocumentHost::SetStatusText(std::string_view text) {
  statusText_.assign(text);
  if (frame_) frame_->SetStatusText(QString::fromStdString(statusText_));
}

void QtDocumentHost::UpdateViews(int hint) {
  if (frame_) frame_->OnUpdate(hint);
}

void QtDocumentHost::ShowInSegmentList(const CLoggerSegmentEntry* entry) {
  if (frame_) frame_->SelectEntryInList(entry);
}

void QtDocumentHost::ShowInPlayerPanel(const CLoggerSegmentEntry* entry, const CLoggerSegmentEntry* subSelection) {
  if (frame_) frame_->ShowInPanel(entry, subSelection);
}

void QtDocumentHost::PlaceCaret(uint32_t offsetMs) {
  if (frame_) frame_->PlaceCaret(offsetMs);
}

bool QtDocumentHost::RunLoginDialog(LoginValues& values) {
  // With no login store set, the login dialog uses AppSettings().
  return kestrune::RunLoginDialog(Parent(), values, loginStore_ != nullptr ? *loginStore_ : AppSettings());
}

bool QtDocumentHost::RunOpenArchiveDialog(OpenArchiveDlgModel& model) { return kestrune::RunOpenArchiveDialog(Parent(), model); }

bool QtDocumentHost::RunSaveConnectionDialog(SaveConnectionDlgModel& model) {
  // The save dialog's file picker goes through this host, so it gets the same parent as the other
  // dialogs.
  return kestrune::RunSaveConnectionDialog(Parent(), model,
                                   [this](const FileDialogRequest& request) { return RunFileDialog(request); });
}

bool QtDocumentHost::RunEmailOptionsDialog(EmailOptionsModel& model) { return kestrune::RunEmailOptionsDialog(Parent(), model); }

bool QtDocumentHost::RunEmailSendDialog(EmailSendDlgModel& model) { return kestrune::RunEmailSendDialog(Parent(), model); }

std::optional<std::string> QtDocumentHost::RunFileDialog(const FileDialogRequest& request) {
  return RunQtFileDialog(Parent(), request);
}

bool QtDocumentHost::RegisterFileType(std::string_view extension, std::string_view typeName) {
  // Without a registration, registering counts as a success.
  return registration_ == nullptr || registration_->RegisterFileType(extension, typeName);
}

std::unique_ptr<IOneShotTimer> QtDocumentHost::CreateTimer() { return std::make_unique<QtOneShotTimer>(); }

std::unique_ptr<IOneShotTimer> QtDocumentHost::CreateRefreshTimer() { return std::make_unique<QtOneShotTimer>(); }

// Runs a nested event loop. Each pass blocks until an event arrives, then checks done again. It
// returns true at once if done already holds, and false if the application starts closing down
// first.
bool QtDocumentHost::WaitUntil(const std::function<bool()>& done) {
  while (!done()) {
    if (QCoreApplication::closingDown()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Posting a Qt event is thread-safe, which is why this call may come from other threads.
void QtDocumentHost::PostDocEvent(int code, intptr_t argument) { loop_.PostDocEvent(code, argument); }

}  // namespace kestrune
