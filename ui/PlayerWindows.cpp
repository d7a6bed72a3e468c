#include "ui/PlayerWindows.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

#include "app/MyCommandLineInfo.h"
#include "ui/Artwork.h"
#include "ui/CMainFrame.h"
#include "ui/CSplashWnd.h"
#include "ui/QtDocumentHost.h"
#include "ui/QtMainLoop.h"

namespace kestrune {

PlayerWindows::PlayerWindows(std::string configHome, ClientDispatcher& dispatcher, KestruneRPCCli& client)
    : app_(std::make_unique<CKestrunePlay5App>(std::move(configHome), dispatcher, client)) {
  loop_ = std::make_unique<QtMainLoop>(app_->GetClientQueue());
  host_ = std::make_unique<QtDocumentHost>(*loop_);
}

PlayerWindows::~PlayerWindows() { Shutdown(); }

bool PlayerWindows::Init(std::span<const std::string> args) {
  Artwork::Init();
  if (!app_->InitInstance(args, *host_, *loop_)) return false;
  CKestrunePlay5Doc* document = app_->GetDocument();
  host_->SetLoginStore(app_->GetLoginStore());
  loop_->SetDocument(document, [document](int code, intptr_t argument) { document->OnDocEvent(code, argument); });
  frame_ = new CMainFrame(document, host_.get());
  frame_->setAttribute(Qt::WA_DeleteOnClose, false);
  frame_->installEventFilter(this);
  host_->SetFrame(frame_);
  return true;
}

void PlayerWindows::Show(bool splash) {
  if (frame_ == nullptr) return;
  if (splash) {
    splash_ = std::make_unique<CSplashWnd>();
    if (splash_->Create(QString::fromLatin1(Artwork::kSplash), frame_)) {
      splash_->Show(kSplashMinimumMs);
    } else {
      splash_.reset();
    }
  }
  frame_->ShowWindow();
  // The start-up requests (connecting, reading an index) run while the picture is up: it is
  // there to be looked at, not waited for.
  app_->FinishStartup();
  emit startupPosted();
  if (splash_) splash_->Close();
}

void PlayerWindows::HandleCommandLine(const QStringList& parameters) {
  CKestrunePlay5Doc* document = app_->GetDocument();
  if (frame_ == nullptr || document == nullptr) return;
  if (frame_->isMinimized()) frame_->showNormal();
  frame_->raise();
  frame_->activateWindow();
  waiting_.append(parameters);
  RunWaiting();
}

void PlayerWindows::RunWaiting() {
  // A command line that opens a box runs a nested loop: one that arrives meanwhile is left to
  // the loop below, so they keep their order.
  if (runningWaiting_) return;
  runningWaiting_ = true;
  while (frame_ != nullptr && !waiting_.isEmpty()) {
    // The status dialog is up: the request it stands for comes first (see eventFilter).
    if (!frame_->isEnabled()) break;
    // The user is busy in a modal window: nothing new until it has gone.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      WaitForModal(modal);
      break;
    }
    RunCommandLine(waiting_.takeFirst());
  }
  runningWaiting_ = false;
}

void PlayerWindows::WaitForModal(QWidget* modal) {
  if (modal_ == modal) return;
  if (modal_) modal_->removeEventFilter(this);
  modal_ = modal;
  modal->installEventFilter(this);
  // One deleted while still shown sends no Hide.
  connect(modal, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &PlayerWindows::RunWaiting); });
}

bool PlayerWindows::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frame_ && event->type() == QEvent::EnabledChange && frame_->isEnabled() && !waiting_.isEmpty()) {
    // After the dialog has gone and its request has finished what it does on the way out.
    QTimer::singleShot(0, this, &PlayerWindows::RunWaiting);
  }
  if (modal_ && watched == modal_.data() && event->type() == QEvent::Hide) {
    modal_->removeEventFilter(this);
    disconnect(modal_.data(), &QObject::destroyed, this, nullptr);
    modal_.clear();
    // Once its exec has returned to whoever opened it.
    QTimer::singleShot(0, this, &PlayerWindows::RunWaiting);
  }
  return QObject::eventFilter(watched, event);
}

void PlayerWindows::RunCommandLine(const QStringList& parameters) {
  CKestrunePlay5Doc* document = app_->GetDocument();
  std::vector<std::string> args;
  for (const QString& parameter : parameters) args.push_back(parameter.toStdString());
  MyCommandLineInfo line;
  line.ParseCommandLine(args);
  if (!line.server.empty()) (void)document->ConnectWithParameters(line.server, line.user, line.password);
  // The same answers as for a file named at start-up.
  if (!line.fileName.empty()) (void)document->OpenCommandLineFile(line.fileName);
}

void PlayerWindows::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  splash_.reset();
  host_->SetFrame(nullptr);
  // The windows first: the cue list window is a view of the document's cue list.
  delete frame_;
  frame_ = nullptr;
  app_->ExitInstance();
  loop_->SetDocument(nullptr, {});
}

}  // namespace kestrune
