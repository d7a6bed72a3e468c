#include "ui/PlayerWindows.h"

#include <QApplication>
#include <QFileInfo>

#include "app/MyCommandLineInfo.h"
#include "ui/Artwork.h"
#include "ui/CMainFrame.h"
#include "ui/CSplashWnd.h"
#include "ui/QtDocumentHost.h"
#include "ui/QtMainLoop.h"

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
  host_->SetFrame(frame_);
  return true;
}

void PlayerWindows::Show(bool splash) {
  if (frame_ == nullptr) return;
  const auto startup = [this] {
    app_->FinishStartup();
    emit startupPosted();
  };
  if (splash) {
    splash_ = std::make_unique<CSplashWnd>();
    if (splash_->Create(QString::fromLatin1(Artwork::kSplash), frame_)) {
      connect(splash_.get(), &CSplashWnd::closed, this, startup);
      splash_->Show(kSplashMinimumMs);
      frame_->ShowWindow();
      splash_->Close();
      return;
    }
    splash_.reset();
  }
  frame_->ShowWindow();
  startup();
}

void PlayerWindows::HandleCommandLine(const QStringList& parameters) {
  CKestrunePlay5Doc* document = app_->GetDocument();
  if (frame_ == nullptr || document == nullptr) return;
  if (frame_->isMinimized()) frame_->showNormal();
  frame_->raise();
  frame_->activateWindow();
  // Nothing new while the status dialog or a modal window is up: the user is busy there.
  if (!frame_->isEnabled() || QApplication::activeModalWidget() != nullptr) return;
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
