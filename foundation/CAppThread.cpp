#include "foundation/CAppThread.h"

#include <utility>

#include "foundation/TickCount.h"

CAppThread::CAppThread(const char* name, uint32_t stackSize, int priority, bool autoDelete)
    : m_name(name != nullptr ? name : ""),
      m_hasName(name != nullptr),
      m_stackSize(stackSize),
      m_priority(priority),
      m_autoDelete(autoDelete) {}

CAppThread::~CAppThread() {
  if (OnOwnThread()) {
    // Auto-delete from the thread itself: the thread is leaving anyway.
    delete m_thread;
    return;
  }
  m_running.store(false);
  (void)m_finished.Wait(kInfiniteMs);
  if (m_thread != nullptr) {
    m_thread->Join();
    delete m_thread;
  }
}

bool CAppThread::OnInit() { return true; }

bool CAppThread::OnOwnThread() const { return m_threadId.load() == std::this_thread::get_id(); }

void CAppThread::OnExit() {
  // Runs on the thread: closing the handle leaves the thread to finish on its own.
  delete m_thread;
  m_thread = nullptr;
}

bool CAppThread::Start() {
  if (m_running.load()) return false;
  // The previous run may still be between clearing the running flag and its finished event.
  (void)m_finished.Wait(kInfiniteMs);
  if (m_thread != nullptr) {
    // A derived OnExit kept the thread object; that thread is done with this object.
    m_thread->Join();
    delete m_thread;
    m_thread = nullptr;
  }
  StartReply reply;
  m_startReply = &reply;
  m_finished.Reset();
  m_running.store(true);
  // Created suspended so that m_thread is stored before the thread can reach OnExit.
  auto* thread = new CWin32Task(&CAppThread::ThreadRoutine, this, m_stackSize, false, m_priority,
                                m_hasName ? m_name.c_str() : nullptr);
  if (!thread->IsValid()) {
    delete thread;
    m_running.store(false);
    m_finished.Set();
    return false;
  }
  m_thread = thread;
  m_threadId.store(m_thread->GetId());
  m_thread->Resume();
  // Only the reply may be touched from here on: an auto-delete object can be gone already.
  (void)reply.started.Wait(kInfiniteMs);
  return reply.initResult;
}

void CAppThread::Stop(uint32_t exitCode) {
  m_exitCode.store(exitCode);
  m_running.store(false);
  if (OnOwnThread()) return;
  (void)m_finished.Wait(kInfiniteMs);
}

uint32_t CAppThread::ThreadRoutine(void* argument) {
  auto* self = static_cast<CAppThread*>(argument);
  bool initResult = false;
  try {
    initResult = self->OnInit();
  } catch (...) {
    initResult = false;
  }
  StartReply* reply = std::exchange(self->m_startReply, nullptr);
  reply->initResult = initResult;
  reply->started.Set();
  if (initResult) {
    try {
      self->Run();
    } catch (...) {
      // A faulting Run ends the thread like a normal return.
    }
  }
  self->m_running.store(false);
  try {
    self->OnExit();
  } catch (...) {
  }
  const uint32_t exitCode = self->m_exitCode.load();
  if (self->m_autoDelete) {
    delete self;
  } else {
    self->m_threadId.store(std::thread::id());
    // Last touch of the object: the owner may destroy it as soon as this is seen.
    self->m_finished.Set();
  }
  return exitCode;
}
