// Measures the level envelope of a segment of a local archive audio file on a worker of its
// own: the segment's bytes are read from the file and decoded (LevelScan), and its peaks per
// 100 ms step handed over in runs as they are measured, so a long segment fills in while it is
// looked at.
//
// One job runs at a time and one waits: a new request replaces the waiting one and, when it is
// for another segment, cuts the running one short (the user has moved on; what was measured
// stays measured). A job starts where its segment's envelope is still unknown.
//
// Threads: everything on the window thread; the worker reads the file (a reader of its own)
// and never touches the session. Stop (also the destructor) ends the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/LevelSteps.h"
#include "foundation/ThreadClass.h"

namespace kestrune {

class ArchiveLevelWorker final : private ThreadClass {
 public:
  struct Job {
    uint64_t id = 0;  // names the steps it hands over; one id per segment
    std::string path;
    int fileIndex = 0;
    uint32_t fromMs = 0;  // where to start, on a step
    uint32_t durationMs = 0;
  };

  ArchiveLevelWorker();
  ~ArchiveLevelWorker() override;

  void Request(const Job& job);
  // The job `id` is running or waiting.
  [[nodiscard]] bool IsBusyWith(uint64_t id) const;
  // The steps measured since the last call.
  [[nodiscard]] std::vector<LevelSteps> TakeSteps();
  // Why the last job that failed could not be measured (a damaged file): empty when none did.
  [[nodiscard]] std::string TakeFailure();
  void Stop();

 private:
  void Run() override;
  void OnStopRequest() override;
  void Measure(const Job& job);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Job> waiting_;    // guarded by mutex_
  uint64_t running_ = 0;          // guarded by mutex_: the id of the running job, 0 when none
  bool stopping_ = false;         // guarded by mutex_
  std::vector<LevelSteps> done_;  // guarded by mutex_
  std::string failure_;           // guarded by mutex_
  std::atomic<bool> cancel_{false};
};

}  // namespace kestrune
