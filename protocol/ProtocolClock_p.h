// Millisecond tick count and local wall-clock time for the protocol layer.
// Kept behind these two helpers so that the protocol code does not depend on how the
// foundation layer spells its clock. Callable from any thread; never fails.
#pragma once

#include <cstdint>
#include <ctime>

namespace protocol_clock {

// Monotonic milliseconds, kept to 32 bits (wraps after about 49.7 days).
inline uint32_t TickCountMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Local date and time as eight 16-bit numbers: year, month (1-12), day of the week
// (0 = Sunday), day of the month, hour, minute, second, millisecond.
struct LocalDateTime {
  uint16_t fields[8];
};

inline LocalDateTime NowLocal() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  const time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &tm);
  LocalDateTime out{};
  out.fields[0] = static_cast<uint16_t>(tm.tm_year + 1900);
  out.fields[1] = static_cast<uint16_t>(tm.tm_mon + 1);
  out.fields[2] = static_cast<uint16_t>(tm.tm_wday);
  out.fields[3] = static_cast<uint16_t>(tm.tm_mday);
  out.fields[4] = static_cast<uint16_t>(tm.tm_hour);
  out.fields[5] = static_cast<uint16_t>(tm.tm_min);
  out.fields[6] = static_cast<uint16_t>(tm.tm_sec);
  out.fields[7] = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  return out;
}

}  // namespace protocol_clock
