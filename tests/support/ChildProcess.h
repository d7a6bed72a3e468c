// A program run as a child of the test. Its standard output and error are collected in one
// stream (and copied to a log file when asked); the test waits for a line the child prints,
// sends it signals and waits for it to end. Every wait is bounded and wakes on the event itself
// (a line arriving, the child ending), never after a guessed time. The child is stopped
// (SIGTERM, then SIGKILL) when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildProcess {
 public:
  // Starts the program at argv[0] with `argv`. `env` changes the environment the child inherits:
  // "NAME=value" sets a variable, "NAME" alone removes it. Standard input reads /dev/null.
  // `logPath`, when not empty, receives a copy of everything the child prints. Started() tells
  // whether the child could be made (a program that cannot be run exits with code 127).
  explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                        const std::string& logPath = {})
      : logPath_(logPath) {
    Start(argv, env);
  }

  ~ChildProcess() {
    Stop();
    for (int fd : {outFd_, wakeFd_[0], wakeFd_[1], pidFd_})
      if (fd >= 0) close(fd);
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Everything the child has printed so far: whatever it wrote before this call is in it.
  std::string Output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    DrainLocked();
    return output_;
  }

  // The first complete line the child has printed that contains `text` (without its newline),
  // waiting for it up to `timeout`. Nothing when the time is up or the child's output has ended
  // without such a line.
  std::optional<std::string> WaitForLine(const std::string& text,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      DrainLocked();
      size_t from = 0;
      for (size_t end = output_.find('\n'); end != std::string::npos; end = output_.find('\n', from)) {
        std::string line = output_.substr(from, end - from);
        if (line.find(text) != std::string::npos) return line;
        from = end + 1;
      }
      if (outputEnded_ || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      changed_.wait_until(lock, deadline);
    }
  }

  // Waits up to `timeout` until `done` holds for everything the child has printed so far (also a
  // text without its newline yet, such as a prompt); false when the time is up or the output
  // has ended first.
  bool WaitForOutput(const std::function<bool(const std::string&)>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      DrainLocked();
      if (done(output_)) return true;
      if (outputEnded_ || std::chrono::steady_clock::now() >= deadline) return false;
      changed_.wait_until(lock, deadline);
    }
  }

  // Sends `signal` to the child while it has not been waited for.
  bool Signal(int signal) const { return pid_ > 0 && !exited_ && kill(pid_, signal) == 0; }

  // The child's wait status once it has ended, waiting up to `timeout`; nothing while it runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    if (exited_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (pidFd_ < 0) return WaitWithoutPidFd(deadline);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{pidFd_, POLLIN, 0};
      const int ready = poll(&fd, 1, int(std::max<int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return std::nullopt;
      int status = 0;
      if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
      exited_ = true;
      status_ = status;
      return status_;
    }
  }

  // Ends the child: SIGTERM, `grace` to end, then SIGKILL. Its exit code, or -1 when it was
  // killed or ended by a signal. Later calls return the same.
  int Stop(std::chrono::milliseconds grace = std::chrono::seconds(10)) {
    if (pid_ <= 0) return -1;
    if (!exited_) {
      Signal(SIGTERM);
      if (!WaitForExit(grace)) {
        killed_ = true;
        kill(pid_, SIGKILL);
        (void)WaitForExit(std::chrono::hours(1));
      }
    }
    FinishReading();
    return ExitCode();
  }

  // The exit code of an ended child; -1 while it runs, after a signal or after Stop had to kill it.
  int ExitCode() const { return exited_ && !killed_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

 private:
  void Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    for (const std::string& change : env) {
      const std::string name = change.substr(0, change.find('='));
      std::erase_if(environment, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
      if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (argv.empty() || pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(wakeFd_, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      dup2(null, 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      execve(args[0], args.data(), envp.data());
      static const char failed[] = "cannot run the program\n";
      (void)!write(2, failed, sizeof failed - 1);
      _exit(127);
    }
    close(out[1]);
    if (null >= 0) close(null);
    outFd_ = out[0];
    fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
    if (pid_ < 0) return;
    if (!logPath_.empty()) log_ = std::fopen(logPath_.c_str(), "wb");
    pidFd_ = int(syscall(SYS_pidfd_open, pid_, 0));
    reader_ = std::thread([this] { ReadOutput(); });
  }

  // Kernels without process file descriptors: ask until the deadline.
  std::optional<int> WaitWithoutPidFd(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = status;
        return status_;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The reader thread wakes the waiters as output arrives; readers of the output drain the
  // stream themselves as well, so they never miss what the child wrote before they asked.
  void ReadOutput() {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) break;
      bool ended = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        DrainLocked();
        ended = outputEnded_;
      }
      changed_.notify_all();
      if (ended) break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    outputEnded_ = true;
    if (log_ != nullptr) std::fclose(log_);
    log_ = nullptr;
    changed_.notify_all();
  }

  // Reads what the stream holds now (it does not block), under mutex_.
  void DrainLocked() const {
    char buffer[4096];
    while (!outputEnded_) {
      const ssize_t n = read(outFd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        outputEnded_ = true;
        return;
      }
      output_.append(buffer, size_t(n));
      if (log_ != nullptr) {
        std::fwrite(buffer, 1, size_t(n), log_);
        std::fflush(log_);
      }
    }
  }

  // After the child has ended: the rest of its output, unless something it started still holds
  // the stream open.
  void FinishReading() {
    if (!reader_.joinable()) return;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait_for(lock, std::chrono::seconds(5), [this] { return outputEnded_; });
    }
    const char wake = 1;
    (void)!write(wakeFd_[1], &wake, 1);
    reader_.join();
  }

  std::string logPath_;
  pid_t pid_ = -1;
  int outFd_ = -1;
  int wakeFd_[2] = {-1, -1};
  int pidFd_ = -1;
  bool exited_ = false;
  bool killed_ = false;
  int status_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  mutable std::FILE* log_ = nullptr;  // the copy at logPath_, while the output goes on
  mutable std::string output_;
  mutable bool outputEnded_ = false;
};

}  // namespace testsupport
