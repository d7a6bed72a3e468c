// The one-job-at-a-time worker: a result is taken only by the serial number of the job that kept
// it, a replaced job's result is gone, Abort reaches a job blocked in its wait through the hook,
// and a job that ends aborted may keep nothing.
#include "foundation/SerialWorker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

using namespace kestrune;

namespace {

// A wait the abort hook ends, as a socket's abort ends a blocked read.
class Gate {
 public:
  void WaitUntilOpen() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(SerialWorker, AResultIsTakenOnlyByItsJobsSerialAndOnce) {
  SerialWorker<std::string> worker;
  const auto keep = [&worker](const std::string& text) {
    return [&worker, text](intptr_t serial) {
      (void)worker.Keep(serial, [&](std::string& out, bool) {
        out = text;
        return true;
      });
    };
  };
  const intptr_t first = worker.Start("first", keep("one"));
  ASSERT_EQ(worker.Wait(), std::optional<std::string>("one"));
  const intptr_t second = worker.Start("second", keep("two"));
  ASSERT_NE(first, second);
  ASSERT_EQ(worker.Wait(), std::optional<std::string>("two"));

  std::string out;
  EXPECT_FALSE(worker.Take(first, out)) << "a replaced job's result was taken";
  EXPECT_FALSE(worker.Take(0, out));
  EXPECT_TRUE(worker.Peek(second, out));
  EXPECT_TRUE(worker.Take(second, out));
  EXPECT_EQ(out, "two");
  EXPECT_FALSE(worker.Take(second, out)) << "taken twice";
}

TEST(SerialWorker, AbortEndsTheJobsWaitThroughTheHookAndTheJobMayKeepNothing) {
  SerialWorker<int> worker;
  Gate gate;
  bool sawAbort = false;
  const intptr_t serial = worker.Start(
      "blocked",
      [&](intptr_t number) {
        gate.WaitUntilOpen();
        sawAbort = worker.Aborted();
        (void)worker.Keep(number, [](int& out, bool aborted) {
          out = 1;
          return !aborted;
        });
      },
      [&gate] { gate.Open(); });
  worker.Stop();  // returns only because the hook opened the gate
  EXPECT_TRUE(sawAbort);
  int out = 0;
  EXPECT_FALSE(worker.Take(serial, out));
  EXPECT_EQ(worker.Wait(), std::nullopt);
}

}  // namespace
