// Waits for a state that raises no event a test could block on: a condition of the code under
// test, a thread sleeping in a blocking call, a process that has installed a signal handler or
// ended, a file that has grown. Each wait is bounded and ends as soon as the state is there; the
// state itself is what it checks, never a guessed time. A test that acts on a wait of another
// thread (a close that must end a pending accept) first proves that the thread waits.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Asks `condition` until it holds, for at most `timeout`; whether it held. The short pause
// between two asks only spares the processor.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The blocking system calls a test names when it proves where a thread waits.
inline const std::vector<long> kPollCalls = {
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll};
inline const std::vector<long> kAcceptCalls = {
#ifdef SYS_accept
    SYS_accept,
#endif
    SYS_accept4};
inline const std::vector<long> kReceiveCalls = {SYS_recvfrom, SYS_read};
inline const std::vector<long> kFutexCalls = {SYS_futex};
inline const std::vector<long> kSendCalls = {SYS_sendto, SYS_write};

// How the kernel sees a thread (`/proc/PID/task/TID`): its state letter ('R' running, 'S'
// sleeping, 'Z' ended, ...) and the system call it is in (-1 while it runs in user space).
struct ThreadState {
  char state = 0;
  long syscall = -1;
};

// Nothing when the thread (or process) is gone.
inline std::optional<ThreadState> ReadThreadState(pid_t pid, pid_t tid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/";
  std::ifstream stat(dir + "stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  ThreadState state;
  state.state = text[close + 2];
  std::ifstream call(dir + "syscall");
  std::string first;
  if (call >> first && !first.empty() && first.find_first_not_of("0123456789") == std::string::npos) {
    state.syscall = std::stol(first);
  }
  return state;
}

// The state letter of process `pid` ('Z' for a zombie); 0 when there is no such process.
inline char ProcessState(pid_t pid) {
  const std::optional<ThreadState> state = ReadThreadState(pid, pid);
  return state ? state->state : 0;
}

// The threads of process `pid` whose name (pthread_setname_np) is `name`.
inline std::vector<pid_t> ThreadsNamed(pid_t pid, const std::string& name) {
  std::vector<pid_t> threads;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream comm(entry.path() / "comm");
    std::string threadName;
    if (std::getline(comm, threadName) && threadName == name)
      threads.push_back(pid_t(std::stol(entry.path().filename())));
  }
  return threads;
}

// Whether the thread sleeps inside one of `calls`: a wait that only an event (data, a close, a
// signal, a wake-up) can end.
inline bool IsBlockedIn(pid_t pid, pid_t tid, const std::vector<long>& calls) {
  const std::optional<ThreadState> state = ReadThreadState(pid, tid);
  if (!state || state->state != 'S') return false;
  for (long call : calls)
    if (state->syscall == call) return true;
  return false;
}

// Waits until thread `tid` of this process (or of `pid`) sleeps in one of `calls`.
inline bool WaitUntilBlockedIn(pid_t tid, const std::vector<long>& calls,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20), pid_t pid = ::getpid()) {
  return WaitUntil([&] { return IsBlockedIn(pid, tid, calls); }, timeout);
}

// Waits until some thread of process `pid` named `name` (every thread when `name` is empty)
// sleeps in one of `calls`.
inline bool WaitUntilAThreadBlocksIn(pid_t pid, const std::string& name, const std::vector<long>& calls,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  return WaitUntil(
      [&] {
        std::vector<pid_t> threads;
        if (name.empty()) {
          std::error_code error;
          for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
            threads.push_back(pid_t(std::stol(entry.path().filename())));
        } else {
          threads = ThreadsNamed(pid, name);
        }
        for (pid_t tid : threads)
          if (IsBlockedIn(pid, tid, calls)) return true;
        return false;
      },
      timeout);
}

// Runs `call` on a thread of its own, so that the test can prove the call waits before it acts
// on it from the test's thread. Get() joins the thread and gives what the call returned. A test
// expects (rather than asserts) the proof, so that it still acts and the call still ends.
template <class Result>
class ThreadedCall {
 public:
  template <class Call>
  explicit ThreadedCall(Call call)
      : thread_([this, call]() mutable {
          tid_.store(::gettid());
          tid_.notify_all();
          result_ = call();
        }) {}
  ~ThreadedCall() {
    if (thread_.joinable()) thread_.join();
  }
  ThreadedCall(const ThreadedCall&) = delete;
  ThreadedCall& operator=(const ThreadedCall&) = delete;

  // Whether the call has come to sleep in one of `calls` within `timeout`.
  bool WaitUntilBlockedIn(const std::vector<long>& calls,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    tid_.wait(0);
    return testsupport::WaitUntilBlockedIn(tid_.load(), calls, timeout);
  }
  Result Get() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  std::atomic<pid_t> tid_{0};
  Result result_{};
  std::thread thread_;
};

// True once process `pid` has a handler for `signal` (it has got past installing it); false when
// it ended first or after `timeout`.
inline bool WaitUntilCatching(pid_t pid, int signal, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  bool ended = false;
  const bool catching = WaitUntil(
      [&] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        ended = !status;
        while (!ended && std::getline(status, line)) {
          if (line.rfind("State:", 0) == 0 && line.find("zombie") != std::string::npos) ended = true;
          if (line.rfind("SigCgt:", 0) == 0 && ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1)) {
            return true;
          }
        }
        return ended;
      },
      timeout);
  return catching && !ended;
}

inline uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

// Waits until the file at `path` (which must exist) holds more than `bytes`, woken by each
// change of it; false when 30 s pass without one.
inline bool WaitForFileSize(const std::string& path, uint64_t bytes) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0 || inotify_add_watch(fd, path.c_str(), IN_MODIFY) < 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  bool grown = FileSize(path) > bytes;
  while (!grown) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 30000) != 1) break;
    char events[4096];
    while (::read(fd, events, sizeof events) > 0) {
    }
    grown = FileSize(path) > bytes;
  }
  ::close(fd);
  return grown;
}

}  // namespace testsupport
