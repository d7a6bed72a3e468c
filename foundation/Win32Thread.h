// A command thread: idle until Call hands it a task, which it Executes while the caller goes
// on; one task at a time (a second Call while one runs is refused, not queued).
//
// Start/Stop belong to the owner thread; Call and Cancel may come from any thread. Every
// operation returns false when refused or timed out, and none throws. A fault escaping a
// task's Execute is caught on the thread, which calls the task's OnFault and goes back to
// idle. A running task must be cancelled before Stop; the destructor does both, waiting
// without limit, so a task's Cancel must work.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/CMyEvent.h"
#include "foundation/CWin32Task.h"
#include "foundation/IThreadTask.h"

namespace kestrune {

class Win32Thread {
 public:
  // `name` names the system thread (15 characters reach it).
  explicit Win32Thread(const char* name = nullptr);
  ~Win32Thread();
  Win32Thread(const Win32Thread&) = delete;
  Win32Thread& operator=(const Win32Thread&) = delete;

  // False when the thread exists already or cannot be created.
  [[nodiscard]] bool Start();
  // Ends an idle thread, waiting up to `timeoutMs`; false when there is no thread, a task is
  // current, or the thread did not end in time (then it stays, and Stop can be tried again).
  [[nodiscard]] bool Stop(uint32_t timeoutMs);
  // Hands `task` over and waits until the thread has taken it (not until it is done); false
  // when there is no thread, `task` is null or a task is current.
  [[nodiscard]] bool Call(IThreadTask* task, void* argument);
  // Asks the current task to return and waits up to `timeoutMs` for it; false when there is
  // no thread, no current task, or the task did not finish in time.
  [[nodiscard]] bool Cancel(uint32_t timeoutMs);

  [[nodiscard]] bool IsStarted() const { return thread_.load() != nullptr; }
  [[nodiscard]] bool IsBusy() const;
  [[nodiscard]] const char* GetName() const { return name_.c_str(); }

 private:
  static uint32_t ThreadRoutine(void* argument);

  std::atomic<CWin32Task*> thread_{nullptr};
  CMyEvent started_{false, false};
  CMyEvent stopped_{false, false};
  CMyEvent callAccepted_{false, false};
  CMyEvent callDone_{false, false};
  CMyEvent wake_{false, false};
  std::atomic<bool> quit_{true};
  // Guards the current task and argument and the setting of the quit flag; call-done is set
  // and reset under it too, so that a finished task's signal can never be taken for the next
  // task's.
  mutable std::mutex taskLock_;
  IThreadTask* task_ = nullptr;
  void* argument_ = nullptr;
  std::string name_;
};

}  // namespace kestrune
