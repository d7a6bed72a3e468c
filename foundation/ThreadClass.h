// A worker thread started at a priority and stopped by request.
//
// Start calls OnStart (on the owner thread), creates the thread and waits until it runs; Stop
// calls OnStopRequest, which must make Run return in bounded time, then waits without limit
// for Run to end. The object can be started again afterwards. A fault (exception) escaping
// Run is caught on the thread, which then finishes as after a normal return. Start and Stop
// belong to the owner thread; derived classes call Stop in their own destructor.
#pragma once

#include <atomic>
#include <string>

#include "foundation/CMyEvent.h"
#include "foundation/Win32Task2.h"

namespace kestrune {

class ThreadClass {
 public:
  // `name` names the system thread (15 characters reach it).
  explicit ThreadClass(const char* name = nullptr);
  ThreadClass(const ThreadClass&) = delete;
  ThreadClass& operator=(const ThreadClass&) = delete;

  virtual void Run() = 0;
  // Called on the owner thread before the thread is created.
  virtual void OnStart();
  // Called on the owner thread to ask Run to return.
  virtual void OnStopRequest();
  virtual ~ThreadClass();

  // True once the thread runs; false when a thread object exists already or none can be made.
  [[nodiscard]] bool Start(int priority);
  // Nothing when not started. On the thread itself it only asks (waiting could never end).
  void Stop();
  [[nodiscard]] bool IsStarted() const { return thread_.load() != nullptr; }

 private:
  static uint32_t ThreadRoutine(void* argument);

  std::atomic<Win32Task2*> thread_{nullptr};
  CMyEvent started_{false, false};
  CMyEvent finished_{false, false};
  std::string name_;
};

}  // namespace kestrune
