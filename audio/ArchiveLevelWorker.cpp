/*
 * Runs level-envelope jobs one at a time on a below-normal-priority thread. Request fills a single
 * waiting slot and raises cancel_ when a different job is running. Run takes that slot under
 * mutex_ and calls Measure outside the lock. Measure reads the file with a reader of its own and
 * appends batches of steps to done_ under mutex_, where TakeSteps drains them. Stop also drops any
 * job still waiting.
 */
#include "audio/ArchiveLevelWorker.h"

#include <algorithm>
#include <utility>

#include "archivefile/CKestruneFileReader.h"
#include "audio/LevelScan.h"
#include "foundation/CWin32Task.h"

namespace kestrune {

namespace {

// Steps handed over at a time: an hour fills in in about a dozen runs.
constexpr size_t kRunSteps = 3000;

}  // namespace

ArchiveLevelWorker::ArchiveLevelWorker() : ThreadClass("LevelScan") {}

ArchiveLevelWorker::~ArchiveLevelWorker() { Stop(); }

void ArchiveLevelWorker::Request(const Job& job) {
  {
    std::lock_guard lock(mutex_);
    // A repeat request for the job already running is ignored: it is neither restarted nor
    // cancelled.
    if (running_ == job.id) return;
    waiting_ = job;
    // Only a different job cancels the running one, since the same id returned above.
    if (running_ != 0) cancel_.store(true, std::memory_order_relaxed);
    // Clears the flag a previous Stop left, so the worker started below does not return at once.
    stopping_ = false;
  }
  changed_.notify_all();
  if (!IsStarted()) (void)Start(kThreadPriorityBelowNormal);
}

bool ArchiveLevelWorker::IsBusyWith(uint64_t id) const {
  std::lock_guard lock(mutex_);
  return running_ == id || (waiting_ && waiting_->id == id);
}

std::vector<LevelSteps> ArchiveLevelWorker::TakeSteps() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

std::string ArchiveLevelWorker::TakeFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(failure_, {});
}

void ArchiveLevelWorker::Stop() {
  ThreadClass::Stop();
  std::lock_guard lock(mutex_);
  waiting_.reset();
}

void ArchiveLevelWorker::OnStopRequest() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cancel_.store(true, std::memory_order_relaxed);
  changed_.notify_all();
}

void ArchiveLevelWorker::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // Reset on every pass, so IsBusyWith reports false between jobs.
      running_ = 0;
      changed_.wait(lock, [&] { return waiting_.has_value() || stopping_; });
      if (stopping_) return;
      job = std::move(*waiting_);
      waiting_.reset();
      running_ = job.id;
      // Cleared together with running_ under the lock; a later Request sees this job as running,
      // and its cancel applies to this job.
      cancel_.store(false, std::memory_order_relaxed);
    }
    Measure(job);
  }
}

void ArchiveLevelWorker::Measure(const Job& job) {
  CKestruneFileReader reader;
  std::string error;
  if (!reader.Open(job.path)) {
    error = reader.ErrorString();
  } else {
    LevelStepRuns runs(job.id, kRunSteps, [this](LevelSteps&& steps) {
      std::lock_guard lock(mutex_);
      done_.push_back(std::move(steps));
    });
    // Steps past kMaxDurationMs are never measured, however long the segment.
    const uint32_t endMs = std::min(job.durationMs, LevelEnvelope::kMaxDurationMs);
    StepLevelMeter meter(job.fromMs, endMs, LevelEnvelope::kStepMs, false,
                         [&runs](const StepLevel& level) { runs.Add(level); });
    const Result<> scanned = ScanArchiveLevels(reader, job.fileIndex, job.fromMs, meter, &cancel_);
    // A scan ended by cancel is not a failure: whatever steps were measured still get handed over.
    if (!scanned && !cancel_.load(std::memory_order_relaxed)) error = scanned.Reason();
    // Hands over the last, partial run after a finished, cancelled or failed scan alike.
    runs.Flush();
  }
  if (!error.empty()) {
    std::lock_guard lock(mutex_);
    // Only the latest failure is kept until TakeFailure.
    failure_ = job.path + ": " + error;
  }
}

}  // namespace kestrune
