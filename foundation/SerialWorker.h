// One job at a time off the owner's thread: Start numbers the job and runs it on a thread of its
// own; the job keeps its result under that serial number and posts it back by the number (the
// owner's event loop); the owner takes the result of the number its event names, so that the
// result of an earlier, replaced or abandoned job is never taken for the current one. Abort asks
// the running job to end and never blocks (a hook interrupts what the job waits in); Stop aborts
// and waits for the thread.
//
// Start, Take, Peek, Running, Stop and Wait belong to the owner thread; Abort may come from any thread;
// Aborted and Keep from the job.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace kestrune {

template <typename Result>
class SerialWorker {
 public:
  using Job = std::function<void(intptr_t serial)>;

  SerialWorker() = default;
  ~SerialWorker() { Stop(); }
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Stops a job still running, drops any result kept, then runs `job` with the new serial number
  // on a thread named `name` (at most 15 characters). `abortHook` (may be empty) runs under the
  // worker's lock when this job is aborted. Throws std::system_error when no thread can be made.
  intptr_t Start(std::string name, Job job, std::function<void()> abortHook = {}) {
    Stop();
    const intptr_t serial = ++lastSerial_;
    {
      std::lock_guard<std::mutex> hold(lock_);
      aborted_ = false;
      resultSerial_ = 0;
      result_ = Result();
      abortHook_ = std::move(abortHook);
      running_ = true;
    }
    try {
      thread_ = std::thread([this, name = std::move(name), job = std::move(job), serial] {
        (void)pthread_setname_np(pthread_self(), name.c_str());
        job(serial);
        std::lock_guard<std::mutex> hold(lock_);
        running_ = false;
      });
    } catch (...) {
      std::lock_guard<std::mutex> hold(lock_);
      running_ = false;
      throw;
    }
    return serial;
  }

  // True from Start until the job has returned (its thread may still have to be waited for).
  bool Running() {
    std::lock_guard<std::mutex> hold(lock_);
    return running_;
  }

  // From the job: Abort has come.
  bool Aborted() {
    std::lock_guard<std::mutex> hold(lock_);
    return aborted_;
  }

  // From the job: under the worker's lock, `keep(result, aborted)` fills in the result of job
  // `serial` and says whether it is kept; a result not kept leaves none. True when kept.
  template <typename Fill>
  bool Keep(intptr_t serial, Fill&& keep) {
    std::lock_guard<std::mutex> hold(lock_);
    Result result;
    if (!keep(result, aborted_)) return false;
    result_ = std::move(result);
    resultSerial_ = serial;
    return true;
  }

  // The result of job `serial`: Peek copies it, Take hands it over once. False when that job
  // kept none (yet), or was replaced.
  bool Peek(intptr_t serial, Result& out) {
    std::lock_guard<std::mutex> hold(lock_);
    if (serial == 0 || resultSerial_ != serial) return false;
    out = result_;
    return true;
  }
  bool Take(intptr_t serial, Result& out) {
    std::lock_guard<std::mutex> hold(lock_);
    if (serial == 0 || resultSerial_ != serial) return false;
    out = std::move(result_);
    resultSerial_ = 0;
    return true;
  }

  // Asks the running job to end; any thread, never blocks.
  void Abort() {
    std::lock_guard<std::mutex> hold(lock_);
    aborted_ = true;
    if (abortHook_) abortHook_();
  }
  // Aborts and waits for the thread. No job outlives this.
  void Stop() {
    Abort();
    Wait();
  }
  // Waits until the job has ended; the result it kept, if any.
  std::optional<Result> Wait() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    if (resultSerial_ == 0) return std::nullopt;
    return result_;
  }

 private:
  std::mutex lock_;
  std::thread thread_;
  std::function<void()> abortHook_;
  bool aborted_ = false;
  bool running_ = false;
  intptr_t lastSerial_ = 0;
  intptr_t resultSerial_ = 0;  // 0: no result kept
  Result result_;
};

}  // namespace kestrune
