// The process-wide millisecond tick counter and a plain sleep.
//
// GetTickCountMs counts milliseconds of the monotonic clock, kept to 32 bits; it wraps after
// about 49.7 days, so callers measure elapsed time as an unsigned 32-bit difference
// (`GetTickCountMs() - start`), which stays right across the wrap. Any thread may call both.
#pragma once

#include <cstdint>

namespace kestrune {

// The time-out value that means "wait without limit" for every wait in this code base.
inline constexpr uint32_t kInfiniteMs = 0xFFFFFFFFu;

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits. Never fails.
[[nodiscard]] uint32_t GetTickCountMs();

// Milliseconds elapsed since `startMs`, a value GetTickCountMs returned earlier (wrap-safe).
[[nodiscard]] inline uint32_t TicksSinceMs(uint32_t startMs) { return GetTickCountMs() - startMs; }

// Suspends the calling thread for `ms` milliseconds; 0 only yields the processor and
// kInfiniteMs sleeps for good (as the platform's own Sleep does).
void SleepMs(uint32_t ms);

}  // namespace kestrune
