// kestrune-player: the desktop player. --help and --version answer before any window system
// is touched, so they work without a display. A player already running in this user's session
// takes over the command line of a later start, which then ends.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/MyCommandLineInfo.h"
#include "desktop/DesktopRegistration.h"
#include "settings/SettingsPaths.h"
#include "ui/CKestrunePlay5View.h"
#include "ui/CMainFrame.h"
#include "ui/MprisService.h"
#include "ui/PlayerWindows.h"
#include "ui/QtDocumentHost.h"
#include "ui/QtMainLoop.h"
#include "ui/SingleInstance.h"

namespace kestrune {

namespace {

void PrintUsage() {
  std::printf(
      "usage: kestrune-player [/s=SERVER] [/u=USER] [/p=PASSWORD] [FILE | LINK]\n"
      "       kestrune-player --help | --version\n"
      "\n"
      "The Kestrune/Quintarel Archive Player: plays, collects and saves the audio of a\n"
      "logger server's archives.\n"
      "\n"
      "  /s=SERVER    connect to SERVER (host or host:port, default port 9020) after start\n"
      "  /u=USER      log in as USER\n"
      "  /p=PASSWORD  log in with PASSWORD; without it the login dialog asks\n"
      "  FILE         an archive audio file (.ap3) or a connection-state file (.apcf) to open\n"
      "               (a file:// URL of this machine too)\n"
      "  LINK         a link to a moment, kestrune://SERVER/ARCHIVE?t=YYYY-MM-DDTHH:MM:SS.mmmZ:\n"
      "               connects, opens the archive on that day and puts the caret on the moment\n"
      "  --no-splash  start without the start-up picture\n"
      "  --timing     print the milliseconds to the window and to the first index shown,\n"
      "               then end (for measurements)\n"
      "\n"
      "Switches may also begin with \"-\" (-s=SERVER). A player already running in this\n"
      "session takes over the switches and the file of a later start, which then ends.\n");
}

bool IsSwitch(const std::string& arg) { return !arg.empty() && (arg[0] == '-' || arg[0] == '/'); }

}  // namespace

}  // namespace kestrune

using namespace kestrune;

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  bool splash = true;
  bool timing = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintUsage();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrune-player %s\n", KESTRUNE_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--no-splash") == 0) {
      splash = false;
    } else if (std::strcmp(argv[i], "--timing") == 0) {
      timing = true;
    } else {
      args.emplace_back(argv[i]);
    }
  }

  QApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrune.ArchivePlayer"));

  const std::string configHome = ConfigHome();
  SingleInstance instance(SingleInstance::DefaultKey(QString::fromStdString(configHome)));
  if (!timing) {
    QStringList forwarded;
    for (const std::string& arg : args) {
      const QString text = QString::fromStdString(arg);
      // The running player has another working folder: relative paths go over made whole.
      forwarded << (IsSwitch(arg) || MyCommandLineInfo::IsUrl(arg) ? text : QFileInfo(text).absoluteFilePath());
    }
    if (instance.SendToRunning(forwarded)) return 0;
    if (instance.ServerName().isEmpty()) {
      std::fprintf(stderr, "kestrune-player: no folder of this user's own for the player's socket: running alone\n");
    } else if (!instance.Listen()) {
      std::fprintf(stderr, "kestrune-player: cannot listen on %s\n", qPrintable(instance.ServerName()));
    }
  }

  DesktopRegistration registration;
  PlayerWindows player(configHome);
  player.Host().SetRegistration(&registration);
  if (!player.Init(args)) return 1;
  QObject::connect(&instance, &SingleInstance::commandLine, &player, &PlayerWindows::HandleCommandLine);
  // Qt's quit() first asks every window to close and gives up when one refuses (the status
  // dialog always does): the main window has accepted its close by now, so the loop ends for sure.
  QObject::connect(player.Frame(), &CMainFrame::closed, &application, [] { QCoreApplication::exit(0); });
  QApplication::setQuitOnLastWindowClosed(false);
  // The desktop's media keys and media widget reach the player over the session bus.
  std::optional<MprisService> mpris;
  if (!timing) {
    mpris.emplace(player.Frame(), player.Document(), QDBusConnection::sessionBus());
    if (!mpris->Start() && QDBusConnection::sessionBus().isConnected()) {
      std::fprintf(stderr, "kestrune-player: no name on the session bus: the media keys do not reach this player\n");
    }
  }

  if (timing) {
    QObject::connect(player.Frame()->SegmentList(), &CKestrunePlay5View::rebuilt, &application, [&](int rows) {
      if (rows == 0) return;
      // Painted: the rows are on screen once the pending paint has run.
      QTimer::singleShot(0, &application, [&, rows] {
        player.Frame()->repaint();
        std::fprintf(stderr, "index shown: %d rows after %lld ms\n", rows, static_cast<long long>(sinceStart.elapsed()));
        // Not quit(): that is refused while a window will not close (the main window while the
        // status dialog is up), and a measurement must end whatever is on screen.
        QCoreApplication::exit(0);
      });
    });
  }
  player.Show(splash);
  if (timing) {
    QApplication::processEvents();
    std::fprintf(stderr, "window shown after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
    if (args.empty()) return 0;
  } else {
    // Registering runs the desktop's tools: on a worker, once the window is up.
    (void)registration.RegisterShellFileTypesAsync([&player](const RegistrationResult& result) {
      if (result.Succeeded()) return;
      player.Loop().PostTask([&player, detail = result.detail] {
        std::fprintf(stderr, "kestrune-player: %s\n", detail.c_str());
        MessageBoxRequest request;
        request.text = DesktopRegistration::FailureText(".ap3");
        request.kind = BoxKind::kWarning;
        (void)player.Host().ShowMessageBox(request);
      });
    });
  }
  const int code = QApplication::exec();
  mpris.reset();
  player.Shutdown();
  // A first start's registration runs the desktop's tools for a second or two: the user who
  // closed the window must not wait for them. Everything of the player is stored and closed by
  // now; a registration cut short writes no desktop entry and is done again at the next start.
  if (registration.Running()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  registration.Wait();
  return code;
}
