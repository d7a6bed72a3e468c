#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/CMyEvent.h"
#include "foundation/TickCount.h"
#include "foundation/Win32Event.h"

using namespace kestrune;

namespace {

TEST(CMyEvent, AutoResetReleasesOneWaiterPerSet) {
  CMyEvent event(false, false);
  CMyEvent woke(false, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      ASSERT_TRUE(event.Wait(kInfiniteMs));
      ++woken;
      woke.Set();
    });
  }
  for (int i = 1; i <= 3; ++i) {
    // A set is kept until one waiter takes it, and frees no more than that one.
    event.Set();
    ASSERT_TRUE(woke.Wait(kInfiniteMs));
    EXPECT_FALSE(woke.Wait(30));
    EXPECT_EQ(woken.load(), i);
  }
  for (auto& t : waiters) t.join();
  EXPECT_FALSE(event.Wait(0));
}

TEST(CMyEvent, ManualResetStaysSetUntilReset) {
  CMyEvent event(true, true);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(CMyEvent, TimedWaitOnClearEventReturnsAfterTheTime) {
  CMyEvent event(false, false);
  const uint32_t start = GetTickCountMs();
  EXPECT_FALSE(event.Wait(100));
  EXPECT_GE(TicksSinceMs(start), 99u);
}

TEST(Win32Event, HolderWaitsAndReportsNullHandle) {
  Win32Event go(false, false);
  go.Set();
  EXPECT_EQ(go.Wait(0), kWaitReady);
  EXPECT_EQ(go.Wait(0), kWaitTimeout);

  Win32Event none;
  none.Set();
  EXPECT_EQ(none.Wait(0), kWaitError);

  // A handle made by its owner and handed over is closed by the holder (checked by ASan).
  Win32Event held(CreateEventHandle(true, true));
  EXPECT_EQ(held.Wait(kInfiniteMs), kWaitReady);
}

}  // namespace
