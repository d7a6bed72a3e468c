/*
 * Tests three thread wrappers. With CAppThread, Start runs OnInit on the new thread and reports
 * whether it succeeded, Run follows, and Stop ends the run and records the exit code. With
 * ThreadClass, Start calls OnStart and Stop calls OnStopRequest, which lets Run leave its wait.
 * Win32Task2 and CWin32Task are created so that the routine runs only after Resume. The Run loops
 * here poll IsRunning or a flag that the stop hook sets, and the tests restart objects after each
 * way a run can end: stopped, returned or thrown.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/CAppThread.h"
#include "foundation/CMyEvent.h"
#include "foundation/ThreadClass.h"
#include "foundation/TickCount.h"
#include "foundation/Win32Task2.h"

using namespace kestrune;

namespace {

std::string CurrentThreadName() {
  char name[16] = {};
  // The 16-byte buffer holds the system's limit of 15 characters plus the terminator.
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// A worker in the usual shape: Run loops until the running flag is cleared.
class LoopThread : public CAppThread {
 public:
  explicit LoopThread(const char* name = nullptr) : CAppThread(name) {}
  // Stopping in the destructor ends the thread before the members that Run and OnInit use are
  // destroyed.
  ~LoopThread() override { Stop(0); }

  bool OnInit() override {
    initThread = std::this_thread::get_id();
    threadName = CurrentThreadName();
    // A throw from OnInit must make Start return false, just as returning false does.
    if (faultInInit) throw std::runtime_error("init fault");
    return initResult;
  }
  void Run() override {
    ++runs;
    inRun.Set();
    if (faultInRun) throw std::runtime_error("run fault");
    while (IsRunning() && !returnAtOnce) (void)wake.Wait(5);
  }

  bool initResult = true;
  bool faultInInit = false;
  bool faultInRun = false;
  bool returnAtOnce = false;
  // Atomic because Run increments it on the worker while the test reads it.
  std::atomic<int> runs{0};
  std::thread::id initThread;
  std::string threadName;
  CMyEvent inRun{false, false};
  CMyEvent wake{false, false};
};

TEST(CAppThread, StartRunsInitOnNewThreadAndStopEndsRun) {
  LoopThread thread("CFileSourceThread");
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_NE(thread.initThread, std::this_thread::get_id());
  // The system keeps 15 characters of a thread name.
  EXPECT_EQ(thread.threadName, "CFileSourceThre");
  ASSERT_TRUE(thread.inRun.Wait(kInfiniteMs));
  // A second Start while running starts nothing.
  EXPECT_FALSE(thread.Start());
  thread.Stop(7);
  EXPECT_FALSE(thread.IsRunning());
  // The value given to Stop becomes the exit code.
  EXPECT_EQ(thread.GetExitCode(), 7u);
  EXPECT_EQ(thread.runs.load(), 1);
  // Stopping again is harmless.
  thread.Stop(8);
}

TEST(CAppThread, FailedOrFaultingInitSkipsRun) {
  LoopThread refused;
  refused.initResult = false;
  EXPECT_FALSE(refused.Start());
  // Stop must still return on an object whose start failed.
  refused.Stop(0);
  EXPECT_FALSE(refused.IsRunning());

  LoopThread faulting;
  faulting.faultInInit = true;
  EXPECT_FALSE(faulting.Start());
  faulting.Stop(0);
  EXPECT_EQ(refused.runs.load() + faulting.runs.load(), 0);
}

struct EndOfRun {
  const char* name;
  bool faultInRun;
  bool returnAtOnce;
};

class CAppThreadRestart : public testing::TestWithParam<EndOfRun> {};

// However a run ended, Stop returns and the object starts a fresh thread.
TEST_P(CAppThreadRestart, StartsAgainAfterRunEnded) {
  LoopThread thread;
  thread.faultInRun = GetParam().faultInRun;
  thread.returnAtOnce = GetParam().returnAtOnce;
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(thread.Start()) << "round " << round;
    ASSERT_TRUE(thread.inRun.Wait(kInfiniteMs));
    thread.Stop(0);
    EXPECT_FALSE(thread.IsRunning());
    // runs keeps counting across rounds, so round 3 expects 3 calls to Run in total.
    EXPECT_EQ(thread.runs.load(), round);
  }
}

// A run that ended by itself is followed at once by a new Start, without Stop in between.
TEST(CAppThread, StartRightAfterRunReturnedBySelf) {
  LoopThread thread;
  thread.returnAtOnce = true;
  // Fifty rounds make it more likely to hit the moment when Run has just returned but the running
  // state is still being cleared.
  for (int round = 1; round <= 50; ++round) {
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.inRun.Wait(kInfiniteMs));
    while (thread.IsRunning()) std::this_thread::yield();
  }
  thread.Stop(0);
  EXPECT_EQ(thread.runs.load(), 50);
}

// The last argument names each instance after its case, for example
// Ends/CAppThreadRestart.StartsAgainAfterRunEnded/Faulted.
INSTANTIATE_TEST_SUITE_P(Ends, CAppThreadRestart,
                         testing::Values(EndOfRun{"Stopped", false, false}, EndOfRun{"Returned", false, true},
                                         EndOfRun{"Faulted", true, false}),
                         [](const testing::TestParamInfo<EndOfRun>& i) { return i.param.name; });

class SelfDeletingThread : public CAppThread {
 public:
  SelfDeletingThread(CMyEvent& deleted) : CAppThread("selfdelete", 0, kThreadPriorityNormal, true), deleted_(deleted) {}
  // The event is set only by this destructor, so a signal proves the object was deleted.
  ~SelfDeletingThread() override { deleted_.Set(); }
  void Run() override {}

 private:
  CMyEvent& deleted_;
};

TEST(CAppThread, AutoDeleteObjectDeletesItselfWhenDone) {
  CMyEvent deleted(false, true);
  // The test never deletes this, so reaching the event depends on the self-delete.
  auto* thread = new SelfDeletingThread(deleted);
  ASSERT_TRUE(thread->Start());
  // No Stop, no delete: the leak check under ASan would catch a missing self-delete.
  EXPECT_TRUE(deleted.Wait(kInfiniteMs));
}

class RequestThread : public ThreadClass {
 public:
  RequestThread() : ThreadClass("DecodePlay") {}
  ~RequestThread() override { Stop(); }

  void OnStart() override {
    ++starts;
    // Clearing the flag on each start stops a restarted Run from returning at once on the previous
    // round's request.
    stopRequested_.store(false);
  }
  void OnStopRequest() override {
    ++stopRequests;
    stopRequested_.store(true);
    // Run waits without a time limit, so the hook must set the event for it to see the flag.
    wake.Set();
  }
  void Run() override {
    threadName = CurrentThreadName();
    inRun.Set();
    if (faultInRun) throw std::runtime_error("run fault");
    while (!stopRequested_.load()) (void)wake.Wait(kInfiniteMs);
  }

  bool faultInRun = false;
  int starts = 0;
  int stopRequests = 0;
  std::string threadName;
  CMyEvent inRun{false, false};
  CMyEvent wake{false, false};

 private:
  // Written by the thread calling Stop and read inside Run.
  std::atomic<bool> stopRequested_{false};
};

TEST(ThreadClass, StartStopAndStartAgain) {
  RequestThread thread;
  thread.Stop();
  // Stop before any Start does not call the stop hook.
  EXPECT_EQ(thread.stopRequests, 0);

  // Time-critical asks for a real-time class; without the right to it the thread runs anyway.
  ASSERT_TRUE(thread.Start(kThreadPriorityTimeCritical));
  EXPECT_TRUE(thread.IsStarted());
  EXPECT_FALSE(thread.Start(kThreadPriorityNormal));
  EXPECT_EQ(thread.starts, 1);
  ASSERT_TRUE(thread.inRun.Wait(kInfiniteMs));
  // The name is within 15 characters, so it comes back unchanged.
  EXPECT_EQ(thread.threadName, "DecodePlay");
  thread.Stop();
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_EQ(thread.stopRequests, 1);

  ASSERT_TRUE(thread.Start(kThreadPriorityNormal));
  ASSERT_TRUE(thread.inRun.Wait(kInfiniteMs));
  thread.Stop();
  EXPECT_EQ(thread.starts, 2);
  EXPECT_EQ(thread.stopRequests, 2);
}

TEST(ThreadClass, FaultingRunStillLetsStopReturn) {
  RequestThread thread;
  thread.faultInRun = true;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(thread.Start(kThreadPriorityBelowNormal));
    ASSERT_TRUE(thread.inRun.Wait(kInfiniteMs));
    thread.Stop();
    EXPECT_FALSE(thread.IsStarted());
  }
}

uint32_t RecordRun(void* argument) {
  static_cast<CMyEvent*>(argument)->Set();
  return 0;
}

TEST(CWin32Task, SuspendedThreadRunsOnlyAfterResume) {
  CMyEvent ran(false, true);
  {
    Win32Task2 task(&RecordRun, &ran, 0, false, kThreadPriorityNormal, "suspended");
    ASSERT_TRUE(task.IsValid());
    EXPECT_FALSE(ran.Wait(50));
    EXPECT_TRUE(task.Resume());
    // A second Resume on the task that is already running returns false.
    EXPECT_FALSE(task.Resume());
    EXPECT_TRUE(task.Join());
    EXPECT_TRUE(ran.Wait(0));
  }
  ran.Reset();
  {
    // Never resumed: closing it neither runs the routine nor leaves a thread waiting for good.
    CWin32Task never(&RecordRun, &ran, 0, false, kThreadPriorityNormal);
    ASSERT_TRUE(never.IsValid());
  }
  // Nothing set the event after the Reset, so the routine never ran.
  EXPECT_FALSE(ran.Wait(50));
}

}  // namespace
