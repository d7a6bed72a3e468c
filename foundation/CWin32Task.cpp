#include "foundation/CWin32Task.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

struct CWin32Task::Launch {
  enum class Gate { kSuspended, kGo, kAbandoned };
  std::mutex lock;
  std::condition_variable changed;
  Gate gate = Gate::kSuspended;
  ThreadRoutine routine = nullptr;
  void* argument = nullptr;
  int priority = kThreadPriorityNormal;
  char name[16] = {};
};

namespace {

// Applied by the new thread to itself; every failure is ignored on purpose.
void ApplyPriority(int priority) {
  if (priority == kThreadPriorityNormal) return;
  if (priority >= kThreadPriorityTimeCritical) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
  }
  int nice = 0;
  if (priority >= kThreadPriorityHighest) {
    nice = -5;
  } else if (priority == kThreadPriorityAboveNormal) {
    nice = -2;
  } else if (priority == kThreadPriorityBelowNormal) {
    nice = 2;
  } else if (priority == kThreadPriorityLowest) {
    nice = 5;
  } else if (priority <= kThreadPriorityIdle) {
    nice = 19;
  }
  // On Linux a nice value belongs to the thread (its tid), not to the whole process.
  if (nice != 0) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void ThreadMain(std::shared_ptr<CWin32Task::Launch> launch) {
  {
    std::unique_lock<std::mutex> hold(launch->lock);
    launch->changed.wait(hold, [&] { return launch->gate != CWin32Task::Launch::Gate::kSuspended; });
    if (launch->gate == CWin32Task::Launch::Gate::kAbandoned) return;
  }
  if (launch->name[0] != '\0') pthread_setname_np(pthread_self(), launch->name);
  ApplyPriority(launch->priority);
  try {
    (void)launch->routine(launch->argument);
  } catch (...) {
    // The routines catch their own faults; this only keeps a stray one from ending the process.
  }
}

}  // namespace

CWin32Task::CWin32Task(ThreadRoutine routine, void* argument, uint32_t stackSize, bool runAtOnce, int priority,
                       const char* name)
    : m_stackSize(stackSize) {
  try {
    m_launch = std::make_shared<Launch>();
    m_launch->gate = runAtOnce ? Launch::Gate::kGo : Launch::Gate::kSuspended;
    m_launch->routine = routine;
    m_launch->argument = argument;
    m_launch->priority = priority;
    // The system takes at most 15 characters and a terminating zero.
    if (name != nullptr) std::strncpy(m_launch->name, name, sizeof m_launch->name - 1);
    m_thread = std::thread(ThreadMain, m_launch);
  } catch (const std::exception&) {
    // No thread (resources exhausted): the object stays invalid.
  }
}

CWin32Task::~CWin32Task() {
  if (!m_thread.joinable()) return;
  // A thread that never got to run is told to give up instead of waiting for good.
  Abandon();
  m_thread.detach();
}

void CWin32Task::Abandon() {
  std::lock_guard<std::mutex> hold(m_launch->lock);
  if (m_launch->gate == Launch::Gate::kSuspended) {
    m_launch->gate = Launch::Gate::kAbandoned;
    m_launch->changed.notify_all();
  }
}

bool CWin32Task::Resume() {
  if (!m_thread.joinable()) return false;
  std::lock_guard<std::mutex> hold(m_launch->lock);
  if (m_launch->gate != Launch::Gate::kSuspended) return false;
  m_launch->gate = Launch::Gate::kGo;
  m_launch->changed.notify_all();
  return true;
}

bool CWin32Task::Join() {
  if (!m_thread.joinable() || IsCurrentThread()) return false;
  // Joining a thread that was never resumed must not wait for ever: it gives up unrun.
  Abandon();
  m_thread.join();
  return true;
}
