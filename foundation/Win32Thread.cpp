#include "foundation/Win32Thread.h"

#include "foundation/TickCount.h"

Win32Thread::Win32Thread(const char* name) : m_name(name != nullptr ? name : "") {}

Win32Thread::~Win32Thread() {
  if (m_thread.load() == nullptr) return;
  if (IsBusy()) (void)Cancel(kInfiniteMs);
  (void)Stop(kInfiniteMs);
}

bool Win32Thread::IsBusy() const {
  std::lock_guard<std::mutex> hold(m_taskLock);
  return m_task != nullptr;
}

bool Win32Thread::Start() {
  if (m_thread.load() != nullptr) return false;
  m_quit.store(false);
  m_started.Reset();
  m_stopped.Reset();
  auto* thread = new CWin32Task(&Win32Thread::ThreadRoutine, this, 0, true, kThreadPriorityNormal,
                                m_name.empty() ? nullptr : m_name.c_str());
  if (!thread->IsValid()) {
    delete thread;
    m_quit.store(true);
    return false;
  }
  m_thread.store(thread);
  (void)m_started.Wait(kInfiniteMs);
  return true;
}

bool Win32Thread::Stop(uint32_t timeoutMs) {
  CWin32Task* thread = m_thread.load();
  if (thread == nullptr || thread->IsCurrentThread()) return false;
  {
    // Checked and set together with Call's store, so a task is never handed to a leaving thread.
    std::lock_guard<std::mutex> hold(m_taskLock);
    if (m_task != nullptr) return false;
    m_quit.store(true);
  }
  m_wake.Set();
  if (!m_stopped.Wait(timeoutMs)) return false;
  thread->Join();
  m_thread.store(nullptr);
  delete thread;
  return true;
}

bool Win32Thread::Call(IThreadTask* task, void* argument) {
  if (task == nullptr || m_thread.load() == nullptr) return false;
  {
    std::lock_guard<std::mutex> hold(m_taskLock);
    if (m_task != nullptr || m_quit.load()) return false;
    m_task = task;
    m_argument = argument;
    m_callDone.Reset();
  }
  m_wake.Set();
  (void)m_callAccepted.Wait(kInfiniteMs);
  return true;
}

bool Win32Thread::Cancel(uint32_t timeoutMs) {
  if (m_thread.load() == nullptr) return false;
  {
    // Under the lock the task cannot be cleared (and then destroyed by its owner) meanwhile.
    std::lock_guard<std::mutex> hold(m_taskLock);
    if (m_task == nullptr) return false;
    m_task->Cancel();
  }
  return m_callDone.Wait(timeoutMs);
}

uint32_t Win32Thread::ThreadRoutine(void* argument) {
  auto* self = static_cast<Win32Thread*>(argument);
  self->m_started.Set();
  for (;;) {
    (void)self->m_wake.Wait(kInfiniteMs);
    IThreadTask* task = nullptr;
    void* taskArgument = nullptr;
    {
      std::lock_guard<std::mutex> hold(self->m_taskLock);
      if (self->m_quit.load()) break;
      task = self->m_task;
      taskArgument = self->m_argument;
    }
    if (task == nullptr) continue;
    self->m_callAccepted.Set();
    try {
      task->Execute(taskArgument);
    } catch (...) {
      try {
        task->OnFault();
      } catch (...) {
        // A fault in the fault hook must not end the command thread either.
      }
    }
    std::lock_guard<std::mutex> hold(self->m_taskLock);
    self->m_task = nullptr;
    self->m_callDone.Set();
  }
  {
    std::lock_guard<std::mutex> hold(self->m_taskLock);
    self->m_task = nullptr;
  }
  self->m_stopped.Set();
  return 0;
}
