/*
 * Builds the tick counter on CLOCK_MONOTONIC and the sleep on std::this_thread.
 */
#include "foundation/TickCount.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace kestrune {

uint32_t GetTickCountMs() {
  timespec now{};
  // CLOCK_MONOTONIC cannot fail on Linux with a valid pointer.
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // Example: 4,294,967,296 ms after the clock's start reads as 0.
  return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  if (ms == kInfiniteMs) {
    // Loops over day-long sleeps, so this call never returns.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace kestrune
