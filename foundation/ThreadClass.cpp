#include "foundation/ThreadClass.h"

#include "foundation/TickCount.h"

ThreadClass::ThreadClass(const char* name) : m_name(name != nullptr ? name : "") {}

ThreadClass::~ThreadClass() {
  Win32Task2* thread = m_thread.exchange(nullptr);
  if (thread == nullptr) return;
  if (!thread->IsCurrentThread()) {
    // Run has ended or is ending (the derived part, which could stop it, is gone already).
    (void)m_finished.Wait(kInfiniteMs);
    thread->Join();
  }
  delete thread;
}

void ThreadClass::OnStart() {}

void ThreadClass::OnStopRequest() {}

bool ThreadClass::Start(int priority) {
  if (m_thread.load() != nullptr) return false;
  OnStart();
  m_started.Reset();
  m_finished.Reset();
  auto* thread = new Win32Task2(&ThreadClass::ThreadRoutine, this, 0, true, priority,
                                m_name.empty() ? nullptr : m_name.c_str());
  if (!thread->IsValid()) {
    delete thread;
    return false;
  }
  m_thread.store(thread);
  (void)m_started.Wait(kInfiniteMs);
  return true;
}

void ThreadClass::Stop() {
  Win32Task2* thread = m_thread.load();
  if (thread == nullptr) return;
  OnStopRequest();
  if (thread->IsCurrentThread()) return;
  (void)m_finished.Wait(kInfiniteMs);
  thread->Join();
  m_thread.store(nullptr);
  delete thread;
}

uint32_t ThreadClass::ThreadRoutine(void* argument) {
  auto* self = static_cast<ThreadClass*>(argument);
  self->m_started.Set();
  try {
    self->Run();
  } catch (...) {
    // A faulting Run ends the thread like a normal return, so a waiting Stop returns.
  }
  self->m_finished.Set();
  return 0;
}
