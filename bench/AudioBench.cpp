// Sound path costs: the peak meter per buffer, and the CPU time, allocations and start-up
// latency of real-time playback through AudioPlayer3 on the null sound device (set
// KESTRUNE_SOUND to play elsewhere). CPU time is the whole process's (every thread).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include "audio/AudioPlayer3.h"
#include "audio/PeakMeter.h"

using namespace kestrune;

namespace {

std::atomic<uint64_t> g_allocations{0};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<int16_t> Tone(uint32_t frames) {
  std::vector<int16_t> s(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(20000 * std::sin(2 * std::numbers::pi * 440 * i / 44100));
    s[2 * i] = s[2 * i + 1] = v;
  }
  return s;
}

void BM_PeakMeterFeed100ms(benchmark::State& state) {
  const auto samples = Tone(4410);
  PeakMeter meter;
  meter.Setup(2, 4410, 6);
  for (auto _ : state) meter.Feed(samples.data(), 4410);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4410);
}
BENCHMARK(BM_PeakMeterFeed100ms);

// Plays `seconds` of 44.1 kHz stereo in 4608-byte pieces (one decoded frame each), in real
// time, and reports CPU per wall time, allocations after the first second, and the time
// from the first Write to the first frame heard.
void BM_PlayerRealTime(benchmark::State& state) {
  if (std::getenv("KESTRUNE_SOUND") == nullptr) setenv("KESTRUNE_SOUND", "null", 1);
  const uint32_t seconds = static_cast<uint32_t>(state.range(0));
  const auto pcm = Tone(44100 * seconds);
  for (auto _ : state) {
    AudioPlayer3 player(3, 2);
    if (!player.Open(-1, 44100, 2, 100)) {
      state.SkipWithError("no sound device");
      return;
    }
    player.RestartHold();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    uint64_t allocationsAfterWarmUp = 0;
    double firstHeardMs = -1;
    const uint32_t pieceBytes = 4608;
    const auto* bytes = reinterpret_cast<const char*>(pcm.data());
    const size_t total = pcm.size() * 2;
    for (size_t at = 0; at < total; at += pieceBytes) {
      if (at < 44100 * 4) allocationsAfterWarmUp = g_allocations.load();  // the first second
      const auto n = static_cast<uint32_t>(std::min<size_t>(pieceBytes, total - at));
      if (player.Write(bytes + at, n) != n) break;
      if (firstHeardMs < 0 && player.GetPositionMs() > 0) {
        firstHeardMs = std::chrono::duration<double, std::milli>(
                           std::chrono::steady_clock::now() - start)
                           .count();
      }
    }
    const uint64_t steadyAllocations = g_allocations.load() - allocationsAfterWarmUp;
    (void)player.Finish();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpuStart) / wall;
    state.counters["steady_allocations"] = static_cast<double>(steadyAllocations);
    state.counters["first_heard_ms"] = firstHeardMs;
  }
}
BENCHMARK(BM_PlayerRealTime)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// Counting replacement of the global allocator; the compiler cannot see that new and delete
// below pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
