#include "desktop/ChildCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace kestrune {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultedSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2};
// Without a process descriptor the exit is polled at this pace.
constexpr long kExitPollNs = 10'000'000;

std::string PathOf(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    if (entry.rfind("PATH=", 0) == 0) return entry.substr(5);
  }
  return {};
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000 ? 1'000'000 : int(left);
}

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns what a spawn needs and releases it on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool actionsReady = false;
  bool attributesReady = false;

  ~SpawnSetup() {
    if (actionsReady) posix_spawn_file_actions_destroy(&actions);
    if (attributesReady) posix_spawnattr_destroy(&attributes);
  }

  bool Prepare(int outputFd) {
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    actionsReady = true;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    attributesReady = true;
    if (posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO) != 0 ||
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) != 0) {
      return false;
    }
    // A group of its own, so that a time-out takes whatever the program started with it; the
    // caller's blocked or ignored signals are not the child's business.
    sigset_t none;
    sigset_t defaulted;
    sigemptyset(&none);
    sigemptyset(&defaulted);
    for (int signal : kDefaultedSignals) sigaddset(&defaulted, signal);
    return posix_spawnattr_setflags(&attributes,
                                    POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
           posix_spawnattr_setpgroup(&attributes, 0) == 0 && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes, &defaulted) == 0;
  }
};

// Reads what is there; false at the end of the output (or on an error that ends it).
bool ReadSome(int fd, std::string& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      const size_t room = ChildCommand::kOutputLimit - std::min(output.size(), ChildCommand::kOutputLimit);
      output.append(buffer, std::min(size_t(got), room));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Reaps the child when it has ended; true then, with its status in `result`.
bool Reap(pid_t pid, bool block, ChildCommandResult& result) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  if (done == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return true;
}

}  // namespace

std::string ChildCommand::FindProgram(const std::string& name, const std::string& path) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  std::string_view rest = path;
  while (true) {
    const size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

ChildCommandResult ChildCommand::Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                     std::chrono::milliseconds timeLimit) {
  ChildCommandResult result;
  if (argv.empty()) return result;
  const std::string program = FindProgram(argv[0], PathOf(environment));
  if (program.empty()) return result;

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  int readFd = pipeFds[0];
  int writeFd = pipeFds[1];
  pid_t pid = -1;
  {
    SpawnSetup setup;
    const bool prepared = setup.Prepare(writeFd);
    if (!prepared || ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, args.data(),
                                   env.data()) != 0) {
      Close(readFd);
      Close(writeFd);
      return result;
    }
  }
  result.started = true;
  Close(writeFd);
  (void)::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);

  // The child ends the wait by exiting; its output is read meanwhile so that it never blocks
  // on a full pipe. Something it left running may hold the pipe open after it exited: the
  // output then ends with the child.
  // (Through syscall: the C library's header for it lacks C linkage in C++.)
  int exitFd = int(::syscall(SYS_pidfd_open, pid, 0));
  const Clock::time_point deadline = Clock::now() + timeLimit;
  bool exited = false;
  while (!exited) {
    if (exitFd < 0 && readFd < 0) {
      // No process descriptor to wait on, and the output has ended: look for the exit.
      exited = Reap(pid, false, result);
      if (exited || MillisecondsLeft(deadline) == 0) break;
      const timespec pause{0, kExitPollNs};
      ::nanosleep(&pause, nullptr);
      continue;
    }
    pollfd waits[2];
    nfds_t count = 0;
    int outputAt = -1;
    int exitAt = -1;
    if (readFd >= 0) {
      outputAt = int(count);
      waits[count++] = {readFd, POLLIN, 0};
    }
    if (exitFd >= 0) {
      exitAt = int(count);
      waits[count++] = {exitFd, POLLIN, 0};
    }
    const int ready = ::poll(waits, count, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (outputAt >= 0 && waits[outputAt].revents != 0 && !ReadSome(readFd, result.output)) Close(readFd);
    if (exitAt >= 0 && waits[exitAt].revents != 0) exited = Reap(pid, false, result);
  }
  if (!exited) {
    result.timedOut = true;
    ::kill(-pid, SIGKILL);
    (void)Reap(pid, true, result);
    result.exitCode = -1;
  }
  if (readFd >= 0) (void)ReadSome(readFd, result.output);
  Close(readFd);
  Close(exitFd);
  return result;
}

std::string ChildCommand::Describe(const std::string& program, const ChildCommandResult& result) {
  if (!result.started) return program + ": not found or could not be started";
  std::string text = program + ": ";
  if (result.timedOut) {
    text += "did not finish in time";
  } else if (result.exitCode < 0) {
    text += "ended by a signal";
  } else {
    text += "exit status " + std::to_string(result.exitCode);
  }
  // The last line it printed says most about what went wrong.
  std::string_view output = result.output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' ')) {
    output.remove_suffix(1);
  }
  const size_t lineStart = output.find_last_of('\n');
  if (lineStart != std::string_view::npos) output.remove_prefix(lineStart + 1);
  if (!output.empty()) text += " (" + std::string(output) + ")";
  return text;
}

}  // namespace kestrune
