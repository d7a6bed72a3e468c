/*
 * Manages the command thread's life. Start creates the system thread and waits for its started
 * signal. Call stores one task under taskLock_ and wakes the loop. The loop takes the task, runs
 * it, then clears it and signals call-done under the same lock. Stop sets the quit flag only while
 * no task is current, then wakes the loop, waits for stopped and joins.
 */
#include "foundation/Win32Thread.h"

#include "foundation/TickCount.h"

namespace kestrune {

Win32Thread::Win32Thread(const char* name) : name_(name != nullptr ? name : "") {}

Win32Thread::~Win32Thread() {
  if (thread_.load() == nullptr) return;
  // Stop refuses while a task is current, so a running task is cancelled first.
  if (IsBusy()) (void)Cancel(kInfiniteMs);
  (void)Stop(kInfiniteMs);
}

bool Win32Thread::IsBusy() const {
  std::lock_guard<std::mutex> hold(taskLock_);
  return task_ != nullptr;
}

bool Win32Thread::Start() {
  if (thread_.load() != nullptr) return false;
  quit_.store(false);
  started_.Reset();
  stopped_.Reset();
  auto* thread = new CWin32Task(&Win32Thread::ThreadRoutine, this, 0, true, kThreadPriorityNormal,
                                name_.empty() ? nullptr : name_.c_str());
  if (!thread->IsValid()) {
    delete thread;
    // Restores quit_ to true so that Call keeps refusing, as before Start.
    quit_.store(true);
    return false;
  }
  thread_.store(thread);
  (void)started_.Wait(kInfiniteMs);
  return true;
}

bool Win32Thread::Stop(uint32_t timeoutMs) {
  CWin32Task* thread = thread_.load();
  if (thread == nullptr || thread->IsCurrentThread()) return false;
  {
    // Checked and set together with Call's store, so a task is never handed to a leaving thread.
    std::lock_guard<std::mutex> hold(taskLock_);
    if (task_ != nullptr) return false;
    quit_.store(true);
  }
  wake_.Set();
  // On time-out the thread object stays stored, so a later Stop can try again.
  if (!stopped_.Wait(timeoutMs)) return false;
  thread->Join();
  thread_.store(nullptr);
  delete thread;
  return true;
}

bool Win32Thread::Call(IThreadTask* task, void* argument) {
  if (task == nullptr || thread_.load() == nullptr) return false;
  {
    std::lock_guard<std::mutex> hold(taskLock_);
    if (task_ != nullptr || quit_.load()) return false;
    task_ = task;
    argument_ = argument;
    callDone_.Reset();
  }
  wake_.Set();
  (void)callAccepted_.Wait(kInfiniteMs);
  return true;
}

bool Win32Thread::Cancel(uint32_t timeoutMs) {
  if (thread_.load() == nullptr) return false;
  {
    // Under the lock the task cannot be cleared (and then destroyed by its owner) meanwhile.
    std::lock_guard<std::mutex> hold(taskLock_);
    if (task_ == nullptr) return false;
    task_->Cancel();
  }
  return callDone_.Wait(timeoutMs);
}

uint32_t Win32Thread::ThreadRoutine(void* argument) {
  auto* self = static_cast<Win32Thread*>(argument);
  self->started_.Set();
  for (;;) {
    (void)self->wake_.Wait(kInfiniteMs);
    IThreadTask* task = nullptr;
    void* taskArgument = nullptr;
    {
      std::lock_guard<std::mutex> hold(self->taskLock_);
      // Quit is checked under the lock and before any task is taken.
      if (self->quit_.load()) break;
      task = self->task_;
      taskArgument = self->argument_;
    }
    // A wake with neither quit nor a task loops back to waiting.
    if (task == nullptr) continue;
    self->callAccepted_.Set();
    try {
      task->Execute(taskArgument);
    } catch (...) {
      try {
        task->OnFault();
      } catch (...) {
        // A fault in the fault hook must not end the command thread either.
      }
    }
    // Cancel holds this lock while calling task_->Cancel. Clearing task_ under it keeps Cancel off
    // a finished task that its owner may already be destroying.
    std::lock_guard<std::mutex> hold(self->taskLock_);
    self->task_ = nullptr;
    self->callDone_.Set();
  }
  {
    std::lock_guard<std::mutex> hold(self->taskLock_);
    self->task_ = nullptr;
  }
  self->stopped_.Set();
  return 0;
}

}  // namespace kestrune
