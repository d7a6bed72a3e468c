// Queue and pool costs, and the allocation rule: after warm-up neither a list queue's Put nor
// a pool round trip allocates (the "allocs" counter must read 0), and the ring never does.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "foundation/CBuffer2.h"
#include "foundation/TickCount.h"
#include "foundation/WaitObjectPool.h"
#include "foundation/Win32Queue4T.h"
#include "foundation/Win32QueueFS.h"

using namespace kestrune;

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

int gItem;

// Reports allocations per iteration made inside the timed loop.
class AllocationCounter {
 public:
  explicit AllocationCounter(benchmark::State& state) : state_(state), start_(gAllocations.load()) {}
  ~AllocationCounter() {
    state_.counters["allocs"] = benchmark::Counter(static_cast<double>(gAllocations.load() - start_),
                                                    benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  long start_;
};

void BM_RingPutGet(benchmark::State& state) {
  Win32QueueFS<int*, 32> queue;
  (void)queue.Open();
  int* item = nullptr;
  AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue.Put(&gItem));
    benchmark::DoNotOptimize(queue.Get(item));
  }
}
BENCHMARK(BM_RingPutGet);

void BM_ListPutGet(benchmark::State& state) {
  Win32Queue4T<int*> queue;
  (void)queue.Open();
  int* item = nullptr;
  bool timedOut = false;
  // Warm-up: one node on the spare list is all a put/get pair needs.
  (void)queue.Put(&gItem);
  (void)queue.Get(item, 0, timedOut);
  AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue.Put(&gItem));
    benchmark::DoNotOptimize(queue.Get(item, kInfiniteMs, timedOut));
  }
}
BENCHMARK(BM_ListPutGet);

struct Msg : PoolObject {
  char text[257];
};

void BM_PoolGetRelease(benchmark::State& state) {
  WaitObjectPool<Msg> pool;
  (void)pool.Create(128);
  AllocationCounter allocs(state);
  for (auto _ : state) {
    Msg* msg = pool.Get(kInfiniteMs);
    benchmark::DoNotOptimize(msg);
    msg->Release();
  }
}
BENCHMARK(BM_PoolGetRelease);

// The connection thread's path: pool -> list queue -> another thread, which releases.
void BM_PoolThroughQueueAcrossThreads(benchmark::State& state) {
  WaitObjectPool<Msg> pool;
  (void)pool.Create(128);
  Win32Queue4T<Msg*> queue;
  (void)queue.Open();
  std::thread consumer([&] {
    Msg* msg = nullptr;
    bool timedOut = false;
    while (queue.Get(msg, kInfiniteMs, timedOut)) msg->Release();
  });
  for (auto _ : state) {
    Msg* msg = pool.Get(kInfiniteMs);
    (void)queue.Put(msg);
  }
  queue.Close();
  consumer.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolThroughQueueAcrossThreads)->UseRealTime();

// The decoder's input pattern: append 1 KiB blocks, consume frames of 417 bytes.
void BM_Buffer2Stream(benchmark::State& state) {
  CBuffer2 buffer;
  buffer.Allocate(4096);
  char frame[417];
  static const char block[1024] = {};
  for (auto _ : state) {
    while (buffer.GetFreeSpace() >= sizeof block) {
      uint8_t* p = buffer.GetWritePointer();
      __builtin_memcpy(p, block, sizeof block);
      buffer.Commit(sizeof block);
    }
    while (buffer.Read(frame, sizeof frame) == sizeof frame) benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_Buffer2Stream);

}  // namespace
