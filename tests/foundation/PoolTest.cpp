/*
 * Tests WaitObjectPool, which hands out PoolObject-derived objects, blocks Get while none is free
 * and takes an object back on Release, together with the RefCount base whose last Release deletes
 * the object. Message records recycles per object and deletions in a static atomic that outlives
 * each object. The tests follow counts that sink below zero yet still recycle, blocked Gets
 * released by a Release or by Disable, objects still out when their pool is destroyed, a producer
 * paced by a four-object pool through Win32Queue4T, and concurrent AddRef and Release.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/CMyEvent.h"
#include "foundation/RefCount.h"
#include "foundation/TickCount.h"
#include "foundation/WaitObjectPool.h"
#include "foundation/Win32Queue4T.h"

using namespace kestrune;

namespace {

class Message : public PoolObject {
 public:
  void OnRecycle() override { ++recycles; }
  void OnDelete() override { ++deletes; }
  int recycles = 0;
  int value = 0;
  // Static because it is incremented from OnDelete, after which the object's own fields can no
  // longer be read.
  static inline std::atomic<int> deletes{0};
};

TEST(WaitObjectPool, ObjectGoesBackOnEverySingleReleaseWhateverItsCount) {
  WaitObjectPool<Message> pool;
  ASSERT_TRUE(pool.Create(1));
  Message* first = pool.Get(kInfiniteMs);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  EXPECT_EQ(first->GetOwnerPool(), &pool);
  // Each use takes the count one lower (1 -> 0 -> -1 -> -2) and still recycles.
  for (int use = 0; use < 3; ++use) {
    Message* msg = use == 0 ? first : pool.Get(kInfiniteMs);
    ASSERT_EQ(msg, first);
    // With a one-object pool the same object comes back each time, and its count is not restored
    // by Get: 1, 0, then -1, and Release returns 0, -1, then -2.
    EXPECT_EQ(msg->GetRefCount(), 1 - use);
    EXPECT_EQ(msg->Release(), -use);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    EXPECT_EQ(first->recycles, use + 1);
  }
  // AddRef keeps it out across one Release, even though its count had sunk to -2.
  Message* kept = pool.Get(kInfiniteMs);
  EXPECT_EQ(kept->AddRef(), 2);
  EXPECT_EQ(kept->Release(), 1);
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  EXPECT_EQ(kept->Release(), 0);
  EXPECT_EQ(pool.GetFreeCount(), 1u);
  // And the next use sinks below zero again.
  EXPECT_EQ(pool.Get(kInfiniteMs)->Release(), -1);
  EXPECT_EQ(pool.GetFreeCount(), 1u);
  // Five recycles: three in the loop, one when the count returned to 0, and one after the final
  // Get; the Release that returned 1 did not recycle.
  EXPECT_EQ(kept->recycles, 5);
}

TEST(WaitObjectPool, GetOnEmptyPoolWaitsForReleaseFromAnotherThread) {
  WaitObjectPool<Message> pool;
  ASSERT_TRUE(pool.Create(1));
  Message* held = pool.Get(kInfiniteMs);
  ASSERT_NE(held, nullptr);

  bool timedOut = false;
  // Get with a zero timeout on an empty pool returns null and reports the timeout through its out
  // parameter.
  EXPECT_EQ(pool.Get(0, timedOut), nullptr);
  EXPECT_TRUE(timedOut);

  CMyEvent got(false, true);
  Message* taken = nullptr;
  std::thread waiter([&] {
    taken = pool.Get(kInfiniteMs);
    got.Set();
  });
  // The 50 ms wait failing shows the waiter is still blocked inside Get; the Release that follows
  // hands the same object to it.
  EXPECT_FALSE(got.Wait(50));
  held->Release();
  EXPECT_TRUE(got.Wait(kInfiniteMs));
  waiter.join();
  EXPECT_EQ(taken, held);
  taken->Release();
}

TEST(WaitObjectPool, DisableWakesWaitersAndLetsLateReturnsDeleteThemselves) {
  const size_t before = PoolObject::GetInstanceCount();
  const int deletesBefore = Message::deletes.load();
  {
    WaitObjectPool<Message> pool;
    ASSERT_TRUE(pool.Create(2));
    EXPECT_EQ(PoolObject::GetInstanceCount(), before + 2);
    Message* a = pool.Get(kInfiniteMs);
    Message* b = pool.Get(kInfiniteMs);
    CMyEvent returned(false, true);
    Message* result = a;
    std::thread waiter([&] {
      result = pool.Get(kInfiniteMs);
      returned.Set();
    });
    EXPECT_FALSE(returned.Wait(50));
    // Disable makes the blocked Get return null instead of waiting on.
    pool.Disable();
    EXPECT_TRUE(returned.Wait(kInfiniteMs));
    waiter.join();
    EXPECT_EQ(result, nullptr);
    // Returned into a disabled pool: the object is not lost but deletes itself.
    a->Release();
    EXPECT_EQ(Message::deletes.load(), deletesBefore + 1);
    EXPECT_EQ(PoolObject::GetInstanceCount(), before + 1);
    b->Release();
  }
  EXPECT_EQ(PoolObject::GetInstanceCount(), before);
}

TEST(WaitObjectPool, ObjectOutWhenPoolIsDestroyedIsFreedByItsTaker) {
  const size_t before = PoolObject::GetInstanceCount();
  Message* out = nullptr;
  {
    WaitObjectPool<Message> pool;
    ASSERT_TRUE(pool.Create(3));
    out = pool.Get(kInfiniteMs);
    ASSERT_NE(out, nullptr);
  }
  // The two free ones went with the pool; the one out no longer points at it.
  EXPECT_EQ(PoolObject::GetInstanceCount(), before + 1);
  EXPECT_EQ(out->GetOwnerPool(), nullptr);
  out->Release();
  EXPECT_EQ(PoolObject::GetInstanceCount(), before);
}

// The network side's shape: a producer takes messages from a small pool and queues them; the
// consumer releases each one. The producer is held back by the pool, and nothing is lost.
TEST(WaitObjectPool, ProducerIsPacedByConsumerThroughPool) {
  constexpr int kMessages = 3000;
  WaitObjectPool<Message> pool;
  ASSERT_TRUE(pool.Create(4));
  Win32Queue4T<Message*> queue;
  ASSERT_TRUE(queue.Open());
  std::thread producer([&] {
    for (int i = 0; i < kMessages; ++i) {
      Message* msg = pool.Get(kInfiniteMs);
      ASSERT_NE(msg, nullptr);
      msg->value = i;
      ASSERT_TRUE(queue.Put(msg));
    }
  });
  for (int i = 0; i < kMessages; ++i) {
    Message* msg = nullptr;
    bool timedOut = false;
    ASSERT_TRUE(queue.Get(msg, kInfiniteMs, timedOut));
    EXPECT_EQ(msg->value, i);
    // At most four messages can be out of the pool at once, so the queue never holds more than
    // four, and the producer blocks in Get until the consumer releases one.
    EXPECT_LE(queue.GetCount(), 4u);
    msg->Release();
  }
  producer.join();
  EXPECT_EQ(pool.GetFreeCount(), 4u);
}

class Counted : public RefCount {
 public:
  explicit Counted(bool& deleted) : deleted_(deleted) {}
  // The flag is held by reference so the test can still read it after the object is deleted.
  void OnDelete() override { deleted_ = true; }

 private:
  bool& deleted_;
};

TEST(RefCount, FinalReleaseDeletesButBaseStaysAlive) {
  const size_t before = RefCount::GetInstanceCount();
  bool deleted = false;
  auto* counted = new Counted(deleted);
  EXPECT_EQ(RefCount::GetInstanceCount(), before + 1);
  EXPECT_EQ(counted->AddRef(), 2);
  EXPECT_EQ(counted->Release(), 1);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(counted->Release(), 0);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(RefCount::GetInstanceCount(), before);

  // A plain RefCountBase starts at 1 and only counts, going to 0, then -1, then back to 0 with
  // AddRef, without being deleted.
  RefCountBase plain;
  EXPECT_EQ(plain.Release(), 0);
  EXPECT_EQ(plain.Release(), -1);
  EXPECT_EQ(plain.AddRef(), 0);
}

TEST(RefCount, ConcurrentAddRefAndReleaseDeleteExactlyOnce) {
  bool deleted = false;
  auto* counted = new Counted(deleted);
  std::thread threads[4];
  for (auto& t : threads) {
    // Each thread's reference is added before the thread starts, and the test keeps the initial
    // one, so the count cannot reach zero while the threads run and only the last Release below
    // deletes.
    counted->AddRef();
    t = std::thread([counted] {
      for (int i = 0; i < 10000; ++i) {
        counted->AddRef();
        counted->Release();
      }
      counted->Release();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(deleted);
  EXPECT_EQ(counted->Release(), 0);
  EXPECT_TRUE(deleted);
}

}  // namespace
