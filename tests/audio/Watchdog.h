// Test support: ends the test process when a scope runs longer than it may, so that a call
// that hangs fails its test (with the watchdog's name on standard error) instead of stalling
// the run. For tests whose fault is a hang; the limit is far above any normal run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace audiotest {

class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds limit) : what_(std::move(what)) {
    thread_ = std::thread([this, limit] {
      std::unique_lock hold(mutex_);
      if (!doneChanged_.wait_for(hold, limit, [&] { return done_; })) {
        std::fprintf(stderr, "watchdog: %s still running after %lld s\n", what_.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard hold(mutex_);
      done_ = true;
    }
    doneChanged_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace audiotest
