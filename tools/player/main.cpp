// kestrune-player: the desktop player. --help and --version answer before any window system
// is touched, so they work without a display.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "ui/Artwork.h"
#include "ui/CMainFrame.h"
#include "ui/CSplashWnd.h"

namespace {

constexpr uint32_t kSplashMinimumMs = 1000;

void PrintUsage() {
  std::printf(
      "usage: kestrune-player [/s=SERVER] [/u=USER] [/p=PASSWORD] [FILE]\n"
      "       kestrune-player --help | --version\n"
      "\n"
      "The Kestrune/Quintarel Archive Player: plays, collects and saves the audio of a\n"
      "logger server's archives.\n"
      "\n"
      "  /s=SERVER    connect to SERVER (host or host:port, default port 9020) after start\n"
      "  /u=USER      log in as USER\n"
      "  /p=PASSWORD  log in with PASSWORD; without it the login dialog asks\n"
      "  FILE         an archive audio file (.ap3) or a connection-state file (.apcf) to open\n"
      "\n"
      "Switches may also begin with \"-\" (-s=SERVER).\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintUsage();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrune-player %s\n", KESTRUNE_VERSION);
      return 0;
    }
  }

  QApplication app(argc, argv);
  Artwork::Init();
  QApplication::setWindowIcon(Artwork::ApplicationIcon());

  CMainFrame frame;
  CSplashWnd splash;
  if (splash.Create(QString::fromLatin1(Artwork::kSplash), &frame)) {
    splash.Show(kSplashMinimumMs);
  }
  frame.show();
  // The start-up requests (connect, open the command-line file) hang on splash.closed().
  splash.Close();
  return QApplication::exec();
}
