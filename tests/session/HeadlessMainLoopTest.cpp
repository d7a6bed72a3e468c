// The headless window-thread loop: posted tasks and document events in order, queued server
// replies drained to the document on the loop's thread, no drain inside another, and tasks
// that wait for their time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Client2Defaults.h"
#include "protocol/ClientDispatcher.h"
#include "session/HeadlessMainLoop.h"

using namespace kestrune;

namespace {

// Records the archive-list calls it receives; ArchiveListEnd may run a nested loop.
class ListTarget : public Client2Defaults {
 public:
  std::vector<std::string> calls;
  std::function<void()> onListEnd;

  bool ArchiveListBegin(uint32_t code, const char*) override { return Add("begin " + std::to_string(code)); }
  bool ArchiveListItem(const char* name) override { return Add(std::string("item ") + (name ? name : "")); }
  bool ArchiveListEnd() override {
    Add("end");
    if (onListEnd) onListEnd();
    Add("end returns");
    return true;
  }

 private:
  bool Add(std::string call) {
    calls.push_back(std::move(call));
    return true;
  }
};

class HeadlessMainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { loop.Link(dispatcher); }

  ClientDispatcher dispatcher;
  Client2MsgQueue queue{0, Client2MsgQueue::kNoLimit};
  HeadlessMainLoop loop{queue};
  ListTarget target;
  std::vector<std::string> events;
};

TEST_F(HeadlessMainLoopTest, RepliesAndEventsInTheOrderPosted) {
  loop.SetDocument(&target, [this](int code, intptr_t argument) {
    events.push_back(std::to_string(code) + ":" + std::to_string(argument));
    target.calls.push_back("event " + std::to_string(code));
  });
  (void)dispatcher.ArchiveListBegin(1, "before");
  loop.PostDocEvent(7, 0);
  (void)loop.RunPending();
  std::thread producer([this] {
    (void)dispatcher.ArchiveListBegin(0, "OK");
    (void)dispatcher.ArchiveListItem("A");
  });
  producer.join();
  loop.PostDocEvent(6, 42);
  (void)dispatcher.ArchiveListItem("B");
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id ranOn;
  loop.Post([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_TRUE(loop.RunUntil([&] { return ranOn != std::thread::id(); }, 5000));
  // B was queued while the drain asked for by the replies before it was still pending: that
  // drain took it along, ahead of the event posted in between.
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"begin 1", "event 7", "begin 0", "item A", "item B", "event 6"}));
  EXPECT_EQ(events, (std::vector<std::string>{"7:0", "6:42"}));
  EXPECT_EQ(ranOn, self);
  EXPECT_EQ(loop.GetDispatchCount(), 4u);
}

TEST_F(HeadlessMainLoopTest, RepliesWaitForADocument) {
  (void)dispatcher.ArchiveListBegin(0, "OK");
  EXPECT_EQ(loop.RunPending(), 1u);
  EXPECT_EQ(queue.GetCount(), 1u) << "no document yet: the reply stays queued";
  loop.SetDocument(&target, {});
  (void)loop.RunPending();
  EXPECT_EQ(target.calls, std::vector<std::string>{"begin 0"});
}

TEST_F(HeadlessMainLoopTest, NoDrainInsideAnother) {
  loop.SetDocument(&target, {});
  size_t queuedInside = 0;
  target.onListEnd = [&] {
    // A dialog opened from this reply: more replies arrive and the loop runs.
    (void)dispatcher.ArchiveListItem("late 1");
    (void)dispatcher.ArchiveListItem("late 2");
    loop.PostDocEvent(1, 0);
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 0));
    queuedInside = queue.GetCount();
  };
  (void)dispatcher.ArchiveListBegin(0, "OK");
  (void)dispatcher.ArchiveListEnd();
  EXPECT_TRUE(loop.RunUntil([&] { return target.calls.size() >= 5; }, 5000));
  EXPECT_EQ(queuedInside, 2u);
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"begin 0", "end", "end returns", "item late 1", "item late 2"}));
}

// A task posted for later is not run before its time: the loop waits for it as for any task
// (a wait shorter than its delay gives up), then runs it behind what is queued by then.
TEST_F(HeadlessMainLoopTest, TimedTaskRunsOnceDue) {
  std::vector<std::string> ran;
  const auto start = std::chrono::steady_clock::now();
  loop.PostAfter(500, [&] { ran.push_back("late"); });
  loop.PostAfter(250, [&] {
    ran.push_back("soon");
    loop.Post([&] { ran.push_back("posted by soon"); });
  });
  loop.Post([&] { ran.push_back("now"); });
  EXPECT_EQ(loop.RunPending(), 1u);
  EXPECT_EQ(ran, std::vector<std::string>{"now"});
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 20)) << "nothing fell due within 20 ms";

  EXPECT_TRUE(loop.RunUntil([&] { return ran.size() == 4; }, 5000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "soon", "posted by soon", "late"}));
}

}  // namespace
