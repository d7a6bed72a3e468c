/*
 * Tests a worker thread that runs one task at a time. Start makes the thread. Call hands over a
 * task and its argument. Cancel calls the task's Cancel and waits up to a timeout for Execute to
 * return. Stop ends the thread only when it is started and idle, and the destructor cancels a
 * running task. BlockingTask records what the worker does to it, and its started and finish events
 * let each test wait until the task is really running or let it end on demand.
 */
#include "foundation/Win32Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/CMyEvent.h"
#include "foundation/TickCount.h"

using namespace kestrune;

namespace {

// A task that blocks until cancelled (or, with ignoreCancel, until finish is set).
class BlockingTask : public IThreadTask {
 public:
  // Every field is written before started is set, so a test may read them once started.Wait
  // returns; only then does the task throw, return or block on finish.
  void Execute(void* argument) override {
    executeThread = std::this_thread::get_id();
    char name[16] = {};
    // Thread names on this platform hold at most 15 characters plus the NUL, hence the 16-byte
    // buffer.
    pthread_getname_np(pthread_self(), name, sizeof name);
    threadName = name;
    lastArgument = argument;
    ++executes;
    started.Set();
    // The throw comes after started is set, so a test can still wait on started before checking
    // OnFault.
    if (fault) throw std::runtime_error("task fault");
    if (finishAtOnce) return;
    (void)finish.Wait(kInfiniteMs);
  }
  // Counts every call; with ignoreCancel the task stays in finish.Wait, which is how a Cancel
  // timeout is produced.
  void Cancel() override {
    ++cancels;
    if (!ignoreCancel) finish.Set();
  }
  void OnFault() override {
    faultThread = std::this_thread::get_id();
    ++faults;
  }

  bool fault = false;
  bool finishAtOnce = false;
  bool ignoreCancel = false;
  std::atomic<int> executes{0};
  std::atomic<int> cancels{0};
  std::atomic<int> faults{0};
  void* lastArgument = nullptr;
  std::thread::id executeThread;
  std::thread::id faultThread;
  std::string threadName;
  CMyEvent started{false, false};
  CMyEvent finish{false, false};
};

// Before Start, Call, Cancel and Stop all fail. After Start, a second Start fails, a null task is
// refused, and Cancel with nothing running returns false.
TEST(Win32Thread, NothingWorksBeforeStart) {
  Win32Thread worker("TCPClientBase");
  BlockingTask task;
  EXPECT_FALSE(worker.Call(&task, nullptr));
  EXPECT_FALSE(worker.Cancel(0));
  EXPECT_FALSE(worker.Stop(0));
  ASSERT_TRUE(worker.Start());
  EXPECT_FALSE(worker.Start());
  EXPECT_FALSE(worker.Call(nullptr, nullptr));
  EXPECT_FALSE(worker.Cancel(0));
  EXPECT_TRUE(worker.Stop(kInfiniteMs));
  EXPECT_FALSE(worker.IsStarted());
  // Stopped is stopped: a new Start makes a new thread.
  ASSERT_TRUE(worker.Start());
  EXPECT_TRUE(worker.Stop(kInfiniteMs));
}

TEST(Win32Thread, OneCallAtATimeAndCancelBeforeStop) {
  Win32Thread worker("TCPClientBase");
  ASSERT_TRUE(worker.Start());
  BlockingTask task;
  int argument = 0;
  ASSERT_TRUE(worker.Call(&task, &argument));
  ASSERT_TRUE(task.started.Wait(kInfiniteMs));
  EXPECT_EQ(task.lastArgument, &argument);
  EXPECT_NE(task.executeThread, std::this_thread::get_id());
  EXPECT_EQ(task.threadName, "TCPClientBase");

  BlockingTask second;
  // While a task runs, a second Call is refused and Stop with a zero timeout fails rather than
  // ending the thread under the task.
  EXPECT_FALSE(worker.Call(&second, nullptr));
  EXPECT_FALSE(worker.Stop(0));
  EXPECT_TRUE(worker.IsBusy());

  // Cancel reaches the task exactly once and waits for Execute to return, so the worker is idle
  // again afterwards.
  EXPECT_TRUE(worker.Cancel(kInfiniteMs));
  EXPECT_EQ(task.cancels.load(), 1);
  EXPECT_FALSE(worker.IsBusy());
  // Idle again: it takes the next call.
  ASSERT_TRUE(worker.Call(&second, nullptr));
  EXPECT_TRUE(worker.Cancel(kInfiniteMs));
  EXPECT_TRUE(worker.Stop(kInfiniteMs));
  EXPECT_EQ(second.executes.load(), 1);
}

TEST(Win32Thread, CancelTimesOutWhileTaskKeepsRunning) {
  Win32Thread worker;
  ASSERT_TRUE(worker.Start());
  // A task that already finished leaves its done signal behind; it must not count for the next.
  BlockingTask quick;
  // This task returns at once, and the loop waits until the worker is idle, so the next Call meets
  // a worker whose earlier task has ended.
  quick.finishAtOnce = true;
  ASSERT_TRUE(worker.Call(&quick, nullptr));
  ASSERT_TRUE(quick.started.Wait(kInfiniteMs));
  while (worker.IsBusy()) std::this_thread::yield();

  BlockingTask stubborn;
  stubborn.ignoreCancel = true;
  ASSERT_TRUE(worker.Call(&stubborn, nullptr));
  // The task ignores Cancel, so the 50 ms wait runs out; the task keeps the worker busy and Stop
  // still refuses.
  EXPECT_FALSE(worker.Cancel(50));
  EXPECT_TRUE(worker.IsBusy());
  EXPECT_FALSE(worker.Stop(0));
  // Letting Execute return and waiting for idle is what allows Stop to succeed.
  stubborn.finish.Set();
  while (worker.IsBusy()) std::this_thread::yield();
  EXPECT_TRUE(worker.Stop(kInfiniteMs));
}

TEST(Win32Thread, FaultingTaskGetsOnFaultAndThreadStaysUsable) {
  Win32Thread worker;
  ASSERT_TRUE(worker.Start());
  BlockingTask faulty;
  faulty.fault = true;
  ASSERT_TRUE(worker.Call(&faulty, nullptr));
  ASSERT_TRUE(faulty.started.Wait(kInfiniteMs));
  while (worker.IsBusy()) std::this_thread::yield();
  // The worker catches the exception and calls OnFault once, on the same thread that ran Execute.
  EXPECT_EQ(faulty.faults.load(), 1);
  EXPECT_EQ(faulty.faultThread, faulty.executeThread);

  BlockingTask next;
  ASSERT_TRUE(worker.Call(&next, nullptr));
  EXPECT_TRUE(worker.Cancel(kInfiniteMs));
  EXPECT_EQ(next.faults.load(), 0);
  EXPECT_TRUE(worker.Stop(kInfiniteMs));
}

// The task outlives the worker's scope, so its Cancel count can be read after the destructor has
// run.
TEST(Win32Thread, DestructorCancelsAndStops) {
  BlockingTask task;
  {
    Win32Thread worker;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.Call(&task, nullptr));
    ASSERT_TRUE(task.started.Wait(kInfiniteMs));
  }
  EXPECT_EQ(task.cancels.load(), 1);
}

}  // namespace
