#include "foundation/ThreadClass.h"

#include "foundation/TickCount.h"

namespace kestrune {

ThreadClass::ThreadClass(const char* name) : name_(name != nullptr ? name : "") {}

ThreadClass::~ThreadClass() {
  Win32Task2* thread = thread_.exchange(nullptr);
  if (thread == nullptr) return;
  if (!thread->IsCurrentThread()) {
    // Run has ended or is ending (the derived part, which could stop it, is gone already).
    (void)finished_.Wait(kInfiniteMs);
    thread->Join();
  }
  delete thread;
}

void ThreadClass::OnStart() {}

void ThreadClass::OnStopRequest() {}

bool ThreadClass::Start(int priority) {
  if (thread_.load() != nullptr) return false;
  OnStart();
  started_.Reset();
  finished_.Reset();
  auto* thread = new Win32Task2(&ThreadClass::ThreadRoutine, this, 0, true, priority,
                                name_.empty() ? nullptr : name_.c_str());
  if (!thread->IsValid()) {
    delete thread;
    return false;
  }
  thread_.store(thread);
  (void)started_.Wait(kInfiniteMs);
  return true;
}

void ThreadClass::Stop() {
  Win32Task2* thread = thread_.load();
  if (thread == nullptr) return;
  OnStopRequest();
  if (thread->IsCurrentThread()) return;
  (void)finished_.Wait(kInfiniteMs);
  thread->Join();
  thread_.store(nullptr);
  delete thread;
}

uint32_t ThreadClass::ThreadRoutine(void* argument) {
  auto* self = static_cast<ThreadClass*>(argument);
  self->started_.Set();
  try {
    self->Run();
  } catch (...) {
    // A faulting Run ends the thread like a normal return, so a waiting Stop returns.
  }
  self->finished_.Set();
  return 0;
}

}  // namespace kestrune
