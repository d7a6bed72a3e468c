/*
 * Reads one password line from standard input one byte at a time, while a scoped NoEcho object
 * keeps terminal echo off. NoEcho and the signal handler share gSaved and gEchoOff. The handler
 * restores the saved terminal settings and re-raises the signal with its default action. The
 * destructor restores both the terminal and the previous handlers.
 */
#include "tools/cli/CliPassword.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrune {

namespace {

// The terminal's settings while echo is off, for the signal handler to restore.
termios gSaved{};
// Set only when tcsetattr succeeded, so the terminal is restored only if echo was actually
// changed.
volatile sig_atomic_t gEchoOff = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void RestoreAndRaise(int signal) {
  if (gEchoOff != 0) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Echo off for its lifetime when standard input is a terminal.
class NoEcho {
 public:
  NoEcho() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &gSaved) != 0) return;
    struct sigaction action {};
    action.sa_handler = RestoreAndRaise;
    sigemptyset(&action.sa_mask);
    // The handlers go in before echo is turned off, so a signal arriving between the two steps
    // cannot leave echo off.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
    termios quiet = gSaved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // ECHONL still echoes the newline, so the cursor leaves the prompt line after Enter.
    quiet.c_lflag |= ECHONL;
    gEchoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0 ? 1 : 0;
    active_ = true;
  }
  ~NoEcho() {
    if (!active_) return;
    if (gEchoOff != 0) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
    gEchoOff = 0;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

  bool Active() const { return active_; }

 private:
  bool active_ = false;
  struct sigaction previous_[std::size(kSignals)] {};
};

}  // namespace

Result<std::string> CliReadPassword() {
  NoEcho noEcho;
  if (noEcho.Active()) {
    static const char kPrompt[] = "Password: ";
    (void)!write(STDERR_FILENO, kPrompt, sizeof kPrompt - 1);
  }
  std::string line;
  bool sawAnything = false;
  for (;;) {
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return Failure{std::string("cannot read the password from standard input: ") + std::strerror(errno)};
    }
    if (n == 0) break;
    sawAnything = true;
    if (c == '\n') break;
    // The check comes before appending: 1024 bytes followed by a newline are accepted, while a
    // 1025th byte fails.
    if (line.size() == kCliPasswordMaxBytes) {
      return Failure{"the password on standard input is longer than " + std::to_string(kCliPasswordMaxBytes) +
                     " bytes"};
    }
    line += c;
  }
  // Only input that ends before any byte fails here. A bare newline gives an empty password.
  if (!sawAnything) return Failure{"no password given and none on standard input"};
  return line;
}

}  // namespace kestrune
