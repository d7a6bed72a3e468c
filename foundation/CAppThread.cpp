#include "foundation/CAppThread.h"

#include <utility>

#include "foundation/TickCount.h"

namespace kestrune {

CAppThread::CAppThread(const char* name, uint32_t stackSize, int priority, bool autoDelete)
    : name_(name != nullptr ? name : ""),
      hasName_(name != nullptr),
      stackSize_(stackSize),
      priority_(priority),
      autoDelete_(autoDelete) {}

CAppThread::~CAppThread() {
  if (OnOwnThread()) {
    // Auto-delete from the thread itself: the thread is leaving anyway.
    delete thread_;
    return;
  }
  running_.store(false);
  (void)finished_.Wait(kInfiniteMs);
  if (thread_ != nullptr) {
    thread_->Join();
    delete thread_;
  }
}

bool CAppThread::OnInit() { return true; }

bool CAppThread::OnOwnThread() const { return threadId_.load() == std::this_thread::get_id(); }

void CAppThread::OnExit() {
  // Runs on the thread: closing the handle leaves the thread to finish on its own.
  delete thread_;
  thread_ = nullptr;
}

bool CAppThread::Start() {
  if (running_.load()) return false;
  // The previous run may still be between clearing the running flag and its finished event.
  (void)finished_.Wait(kInfiniteMs);
  if (thread_ != nullptr) {
    // A derived OnExit kept the thread object; that thread is done with this object.
    thread_->Join();
    delete thread_;
    thread_ = nullptr;
  }
  StartReply reply;
  startReply_ = &reply;
  finished_.Reset();
  running_.store(true);
  // Created suspended so that thread_ is stored before the thread can reach OnExit.
  auto* thread = new CWin32Task(&CAppThread::ThreadRoutine, this, stackSize_, false, priority_,
                                hasName_ ? name_.c_str() : nullptr);
  if (!thread->IsValid()) {
    delete thread;
    running_.store(false);
    finished_.Set();
    return false;
  }
  thread_ = thread;
  threadId_.store(thread_->GetId());
  thread_->Resume();
  // Only the reply may be touched from here on: an auto-delete object can be gone already.
  (void)reply.started.Wait(kInfiniteMs);
  return reply.initResult;
}

void CAppThread::Stop(uint32_t exitCode) {
  exitCode_.store(exitCode);
  running_.store(false);
  if (OnOwnThread()) return;
  (void)finished_.Wait(kInfiniteMs);
}

uint32_t CAppThread::ThreadRoutine(void* argument) {
  auto* self = static_cast<CAppThread*>(argument);
  bool initResult = false;
  try {
    initResult = self->OnInit();
  } catch (...) {
    initResult = false;
  }
  StartReply* reply = std::exchange(self->startReply_, nullptr);
  reply->initResult = initResult;
  reply->started.Set();
  if (initResult) {
    try {
      self->Run();
    } catch (...) {
      // A faulting Run ends the thread like a normal return.
    }
  }
  self->running_.store(false);
  try {
    self->OnExit();
  } catch (...) {
  }
  const uint32_t exitCode = self->exitCode_.load();
  if (self->autoDelete_) {
    delete self;
  } else {
    self->threadId_.store(std::thread::id());
    // Last touch of the object: the owner may destroy it as soon as this is seen.
    self->finished_.Set();
  }
  return exitCode;
}

}  // namespace kestrune
