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

namespace kestrune {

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
    : stackSize_(stackSize) {
  try {
    launch_ = std::make_shared<Launch>();
    launch_->gate = runAtOnce ? Launch::Gate::kGo : Launch::Gate::kSuspended;
    launch_->routine = routine;
    launch_->argument = argument;
    launch_->priority = priority;
    // The system takes at most 15 characters and a terminating zero.
    if (name != nullptr) std::strncpy(launch_->name, name, sizeof launch_->name - 1);
    thread_ = std::thread(ThreadMain, launch_);
  } catch (const std::exception&) {
    // No thread (resources exhausted): the object stays invalid.
  }
}

CWin32Task::~CWin32Task() {
  if (!thread_.joinable()) return;
  // A thread that never got to run is told to give up instead of waiting for good.
  Abandon();
  thread_.detach();
}

void CWin32Task::Abandon() {
  std::lock_guard<std::mutex> hold(launch_->lock);
  if (launch_->gate == Launch::Gate::kSuspended) {
    launch_->gate = Launch::Gate::kAbandoned;
    launch_->changed.notify_all();
  }
}

bool CWin32Task::Resume() {
  if (!thread_.joinable()) return false;
  std::lock_guard<std::mutex> hold(launch_->lock);
  if (launch_->gate != Launch::Gate::kSuspended) return false;
  launch_->gate = Launch::Gate::kGo;
  launch_->changed.notify_all();
  return true;
}

bool CWin32Task::Join() {
  if (!thread_.joinable() || IsCurrentThread()) return false;
  // Joining a thread that was never resumed must not wait for ever: it gives up unrun.
  Abandon();
  thread_.join();
  return true;
}

}  // namespace kestrune
