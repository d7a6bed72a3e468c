// The operating-system thread object: one thread running `routine(argument)`.
//
// The thread is named (at most 15 characters reach the system), given a priority on a best
// effort basis, and can be created suspended and resumed later. Destroying the object closes
// its handle only: a running thread goes on running (it is detached). Owner thread only;
// nothing throws. A thread that cannot be created leaves the object invalid (IsValid false).
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

namespace kestrune {

// Priorities in the platform's scale. Time-critical asks for a real-time class (SCHED_FIFO);
// the others map to a nice value of the thread. Where the system refuses, the thread quietly
// runs at the default priority.
inline constexpr int kThreadPriorityIdle = -15;
inline constexpr int kThreadPriorityLowest = -2;
inline constexpr int kThreadPriorityBelowNormal = -1;
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityAboveNormal = 1;
inline constexpr int kThreadPriorityHighest = 2;
inline constexpr int kThreadPriorityTimeCritical = 15;

// A thread's main routine; its result is the thread's exit code.
using ThreadRoutine = uint32_t (*)(void* argument);

class CWin32Task {
 public:
  // `stackSize` 0 is the default. The standard thread cannot take a stack size, and Linux's
  // default (8 MiB) is larger than anything this program asks for, so it is only recorded.
  CWin32Task(ThreadRoutine routine, void* argument, uint32_t stackSize, bool runAtOnce, int priority,
             const char* name = nullptr);
  virtual ~CWin32Task();
  CWin32Task(const CWin32Task&) = delete;
  CWin32Task& operator=(const CWin32Task&) = delete;

  [[nodiscard]] bool IsValid() const { return thread_.joinable(); }
  // Lets a thread created suspended run; false when it was not suspended or is invalid.
  bool Resume();
  // Waits until the routine has returned and closes the handle (a thread still suspended ends
  // without running it); false when invalid or when called on the thread itself.
  bool Join();
  [[nodiscard]] std::thread::id GetId() const { return thread_.get_id(); }
  [[nodiscard]] bool IsCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }
  [[nodiscard]] uint32_t GetStackSize() const { return stackSize_; }

  struct Launch;  // state shared with the thread, which may outlive this object

 private:
  void Abandon();

  std::shared_ptr<Launch> launch_;
  std::thread thread_;
  uint32_t stackSize_;
};

}  // namespace kestrune
