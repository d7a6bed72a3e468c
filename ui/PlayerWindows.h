// The desktop player put together: the application object (settings, command line, document,
// client queue), the Qt main loop that hands the document its events and server replies, the
// Qt host, the main window with its cue list window, the splash and the start-up requests.
// kestrune-player runs one; the window tests run one against the simulator.
//
// Start-up: Init builds everything but shows nothing (false when the program must end);
// Show shows the main window as its placement says, with the splash on top for at least its
// minimum time when one is asked for, and posts document event 0 (the start-up requests) at
// once, so they run while the splash is up. Shutdown closes the document after the windows are
// gone. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <span>
#include <string>

#include "app/CKestrunePlay5App.h"

namespace kestrune {

class CMainFrame;
class CSplashWnd;
class QtDocumentHost;
class QtMainLoop;

class PlayerWindows : public QObject {
  Q_OBJECT

 public:
  static constexpr uint32_t kSplashMinimumMs = 1000;

  PlayerWindows(std::string configHome, ClientDispatcher& dispatcher = ClientDispatcher::Instance(),
                KestruneRPCCli& client = KestruneRPCCli::Instance());
  ~PlayerWindows() override;

  [[nodiscard]] bool Init(std::span<const std::string> args);
  void Show(bool splash);
  // A later start's parameters (see SingleInstance): a server switch connects, a file opens
  // (through the document's question about an unsaved cue list); the window comes to the front.
  // While the status dialog or any modal window is up they wait, in order, and are handled
  // once it has gone.
  void HandleCommandLine(const QStringList& parameters);
  [[nodiscard]] int WaitingCommandLines() const { return static_cast<int>(waiting_.size()); }
  void Shutdown();

  CKestrunePlay5App& App() { return *app_; }
  CKestrunePlay5Doc* Document() { return app_->GetDocument(); }
  CMainFrame* Frame() const { return frame_; }
  QtDocumentHost& Host() { return *host_; }
  QtMainLoop& Loop() { return *loop_; }
  CSplashWnd* Splash() const { return splash_.get(); }

 signals:
  // Document event 0 has been posted.
  void startupPosted();

 private:
  std::unique_ptr<CKestrunePlay5App> app_;
  std::unique_ptr<QtMainLoop> loop_;
  std::unique_ptr<QtDocumentHost> host_;
  CMainFrame* frame_ = nullptr;
  std::unique_ptr<CSplashWnd> splash_;
  QList<QStringList> waiting_;
  // The modal window the waiting command lines wait for.
  QPointer<QWidget> modal_;
  bool runningWaiting_ = false;
  bool shutDown_ = false;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void RunWaiting();
  void WaitForModal(QWidget* modal);
  void RunCommandLine(const QStringList& parameters);
};

}  // namespace kestrune
