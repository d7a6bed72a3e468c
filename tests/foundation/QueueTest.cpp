/*
 * Runs the same blocking-queue rules against two queue types and then checks what only one of them
 * does. The typed suite reaches each queue through a wrapper, so a single test body drives both:
 * RingQueue holds a Win32QueueFS with 8 slots, and ListQueue gives Win32Queue4T's timed Get an
 * unlimited wait. Every queue starts closed and must be opened before Put succeeds. Close refuses
 * new items, still hands out the ones already queued, and releases any thread blocked in Get or
 * Put. The fixture fills the ring so that a ninth Put blocks, and then checks the three calls that
 * end that wait.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/CMyEvent.h"
#include "foundation/TickCount.h"
#include "foundation/Win32Queue4T.h"
#include "foundation/Win32QueueFS.h"

using namespace kestrune;

namespace {

// One face for both queue kinds, so that the shared rules run against each.
struct RingQueue {
  // With only 8 slots, the 4000 Puts of the concurrent test keep filling the ring, so the
  // blocking-when-full path runs there as well.
  Win32QueueFS<int*, 8> q;
  bool Get(int*& item) { return q.Get(item); }
};
struct ListQueue {
  Win32Queue4T<int*> q;
  bool Get(int*& item) {
    bool timedOut = false;
    // With no time limit the flag must stay false, so any false result here comes from a closed
    // queue.
    const bool ok = q.Get(item, kInfiniteMs, timedOut);
    EXPECT_FALSE(timedOut);
    return ok;
  }
};

template <typename Q>
class Win32QueueRules : public testing::Test {};
using QueueKinds = testing::Types<RingQueue, ListQueue>;
TYPED_TEST_SUITE(Win32QueueRules, QueueKinds);

// Used only as distinct addresses to compare; the ints are never read.
int gItems[8];

TYPED_TEST(Win32QueueRules, ClosedQueueRefusesPutsButDrains) {
  TypeParam queue;
  int* item = nullptr;
  // Built closed: nothing goes in, nothing comes out, and nobody waits.
  EXPECT_FALSE(queue.q.Put(&gItems[0]));
  // This must return at once; a Get that waited on a closed queue would hang the test.
  EXPECT_FALSE(queue.Get(item));

  ASSERT_TRUE(queue.q.Open());
  ASSERT_TRUE(queue.q.Put(&gItems[1]));
  ASSERT_TRUE(queue.q.Put(&gItems[2]));
  queue.q.Close();
  EXPECT_FALSE(queue.q.Put(&gItems[3]));
  ASSERT_TRUE(queue.Get(item));
  EXPECT_EQ(item, &gItems[1]);
  ASSERT_TRUE(queue.Get(item));
  EXPECT_EQ(item, &gItems[2]);
  // Once the two queued items are drained, the closed queue answers false instead of blocking.
  EXPECT_FALSE(queue.Get(item));

  // Reopened, it works again.
  ASSERT_TRUE(queue.q.Open());
  ASSERT_TRUE(queue.q.Put(&gItems[4]));
  ASSERT_TRUE(queue.Get(item));
  EXPECT_EQ(item, &gItems[4]);
}

TYPED_TEST(Win32QueueRules, CloseWakesBlockedGetter) {
  TypeParam queue;
  ASSERT_TRUE(queue.q.Open());
  CMyEvent returned(false, true);
  bool result = true;
  std::thread getter([&] {
    int* item = nullptr;
    result = queue.Get(item);
    returned.Set();
  });
  // No signal within 50 ms shows the getter is blocked on the empty queue rather than finished
  // early.
  EXPECT_FALSE(returned.Wait(50));
  queue.q.Close();
  // Only Close can release the getter; the unlimited wait would hang if it did not.
  EXPECT_TRUE(returned.Wait(kInfiniteMs));
  getter.join();
  EXPECT_FALSE(result);
}

// Several producers and consumers: every item arrives exactly once, and close after the
// producers have finished ends every consumer.
TYPED_TEST(Win32QueueRules, ConcurrentProducersAndConsumersLoseNothing) {
  constexpr int kPerProducer = 2000;
  // The items are addresses into this vector, so sorting the received pointers puts them back in
  // vector order.
  std::vector<int> values(2 * kPerProducer);
  TypeParam queue;
  ASSERT_TRUE(queue.q.Open());
  std::vector<int*> received[2];
  std::vector<std::thread> consumers;
  for (auto& sink : received) {
    consumers.emplace_back([&queue, &sink] {
      int* item = nullptr;
      while (queue.Get(item)) sink.push_back(item);
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < 2; ++p) {
    producers.emplace_back([&, p] {
      // Producer p puts addresses p*2000 to p*2000+1999; producer 1 starts at &values[2000], so
      // the two ranges cover the vector without overlap.
      for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(queue.q.Put(&values[p * kPerProducer + i]));
    });
  }
  for (auto& t : producers) t.join();
  // Closing only after both producers have joined means every item is queued before the consumers
  // can see the close and stop once the queue is empty.
  queue.q.Close();
  for (auto& t : consumers) t.join();

  std::vector<int*> all(received[0]);
  all.insert(all.end(), received[1].begin(), received[1].end());
  std::sort(all.begin(), all.end());
  // A lost item shrinks the count and a duplicate shifts a slot, and either one breaks the
  // element-by-element comparison below.
  ASSERT_EQ(all.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(all[i], &values[i]);
}

class Win32QueueFSFull : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(queue.Open());
    for (int*& item : stored) {
      // &item - stored is the slot index, so stored[i] holds &gItems[i] for i from 0 to 7.
      item = &gItems[&item - stored];
      ASSERT_TRUE(queue.Put(item));
    }
    // The ninth Put runs on its own thread because it blocks until a slot frees or the queue
    // closes.
    putter = std::thread([this] {
      putResult = queue.Put(&extra);
      putReturned.Set();
    });
    // The ninth Put must be waiting, not refused or squeezed in.
    EXPECT_FALSE(putReturned.Wait(50));
  }
  void TearDown() override {
    // A test that fails before joining leaves the thread joinable, and destroying a joinable
    // std::thread terminates the program.
    if (putter.joinable()) putter.join();
  }

  Win32QueueFS<int*, 8> queue;
  int* stored[8];
  int extra = 0;
  std::thread putter;
  bool putResult = false;
  CMyEvent putReturned{false, true};
};

TEST_F(Win32QueueFSFull, GetReleasesBlockedPut) {
  int* item = nullptr;
  ASSERT_TRUE(queue.Get(item));
  EXPECT_EQ(item, stored[0]);
  EXPECT_TRUE(putReturned.Wait(kInfiniteMs));
  putter.join();
  EXPECT_TRUE(putResult);
  // Order survives the wrap of the ring.
  for (int i = 1; i < 8; ++i) {
    ASSERT_TRUE(queue.Get(item));
    EXPECT_EQ(item, stored[i]);
  }
  ASSERT_TRUE(queue.Get(item));
  // The blocked item follows all eight stored ones.
  EXPECT_EQ(item, &extra);
  EXPECT_EQ(queue.GetCount(), 0u);
}

TEST_F(Win32QueueFSFull, CloseFailsBlockedPut) {
  queue.Close();
  EXPECT_TRUE(putReturned.Wait(kInfiniteMs));
  putter.join();
  EXPECT_FALSE(putResult);
  // A refused Put leaves the eight stored items in place.
  EXPECT_EQ(queue.GetCount(), 8u);
}

TEST_F(Win32QueueFSFull, ClearMakesRoomForBlockedPut) {
  // Clear frees every slot, so after one Get the count falls to 0.
  queue.Clear();
  EXPECT_TRUE(putReturned.Wait(kInfiniteMs));
  putter.join();
  EXPECT_TRUE(putResult);
  int* item = nullptr;
  ASSERT_TRUE(queue.Get(item));
  EXPECT_EQ(item, &extra);
  EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(Win32Queue4T, GetTimesOutOnEmptyOpenQueue) {
  Win32Queue4T<int*> queue;
  ASSERT_TRUE(queue.Open());
  int* item = nullptr;
  bool timedOut = false;
  // A zero timeout returns at once on an empty queue and reports the time-out.
  EXPECT_FALSE(queue.Get(item, 0, timedOut));
  EXPECT_TRUE(timedOut);

  const uint32_t start = GetTickCountMs();
  timedOut = false;
  EXPECT_FALSE(queue.Get(item, 100, timedOut));
  EXPECT_TRUE(timedOut);
  // 99 rather than 100 allows for the tick readings being truncated to whole milliseconds.
  EXPECT_GE(TicksSinceMs(start), 99u);

  // A closed queue is not a time-out.
  queue.Close();
  // timedOut was left true by the call before, so this also shows that Get writes false into it.
  EXPECT_FALSE(queue.Get(item, 100, timedOut));
  EXPECT_FALSE(timedOut);
}

TEST(Win32Queue4T, TimedGetReceivesItemPutMeanwhile) {
  Win32Queue4T<int*> queue;
  ASSERT_TRUE(queue.Open());
  int value = 7;
  std::thread putter([&] { ASSERT_TRUE(queue.Put(&value)); });
  int* item = nullptr;
  bool timedOut = true;
  // The 60 s bound is only a guard, since the Put arrives long before.
  EXPECT_TRUE(queue.Get(item, 60000, timedOut));
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(item, &value);
  putter.join();
}

TEST(Win32Queue4T, LowMarkAndLimitBoundGetAndPut) {
  // As the steps below show, Get needs more than 1 item and Put blocks once 2 are queued.
  Win32Queue4T<int*> queue(1, 2);
  ASSERT_TRUE(queue.Open());
  int* item = nullptr;
  bool timedOut = false;
  ASSERT_TRUE(queue.Put(&gItems[0]));
  // One item is not above the low mark.
  EXPECT_FALSE(queue.Get(item, 0, timedOut));
  EXPECT_TRUE(timedOut);
  ASSERT_TRUE(queue.Put(&gItems[1]));

  CMyEvent putReturned(false, true);
  std::thread putter([&] {
    EXPECT_TRUE(queue.Put(&gItems[2]));
    putReturned.Set();
  });
  // With 2 items queued the limit is reached, so the third Put waits.
  EXPECT_FALSE(putReturned.Wait(50));
  ASSERT_TRUE(queue.Get(item, 0, timedOut));
  EXPECT_EQ(item, &gItems[0]);
  EXPECT_TRUE(putReturned.Wait(kInfiniteMs));
  putter.join();
  // One item left after the Get plus the released Put makes 2.
  EXPECT_EQ(queue.GetCount(), 2u);
}

TEST(Win32Queue4T, RecordsAreMovedThroughAndDestroyedWithQueue) {
  auto kept = std::make_shared<int>(1);
  auto left = std::make_shared<int>(2);
  {
    Win32Queue4T<std::shared_ptr<int>> queue;
    ASSERT_TRUE(queue.Open());
    ASSERT_TRUE(queue.Put(kept));
    ASSERT_TRUE(queue.Put(left));
    std::shared_ptr<int> out;
    bool timedOut = false;
    ASSERT_TRUE(queue.Get(out, 0, timedOut));
    EXPECT_EQ(out, kept);
    out.reset();
    // The node went to the spare list without keeping its record alive.
    EXPECT_EQ(kept.use_count(), 1);
    // One owner is the test and the other is the record still queued.
    EXPECT_EQ(left.use_count(), 2);
    // Reusing the spare node.
    ASSERT_TRUE(queue.Put(kept));
  }
  EXPECT_EQ(kept.use_count(), 1);
  // Destroying the queue releases the copies it held, both the queued one and the one Put a second
  // time.
  EXPECT_EQ(left.use_count(), 1);
}

}  // namespace
