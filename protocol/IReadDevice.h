// The reading side of a connection as the message decoders see it.
// Failures: false, or wait code 2. Called by the one thread that reads the connection.
#pragma once

#include <cstdint>

#include "foundation/TickCount.h"
#include "foundation/WaitCode.h"

namespace kestrune {

// Results are WaitCode values (kWaitTimeout, kWaitReady, kWaitError); kInfiniteMs waits
// without limit.
class IReadDevice {
 public:
  virtual ~IReadDevice() = default;
  // Reads exactly `length` bytes; false when fewer arrive (peer closed, error, no connection).
  [[nodiscard]] virtual bool Read(void* buffer, uint32_t length) = 0;
  // Reads `count` bytes within `milliseconds` in all; a wait code.
  [[nodiscard]] virtual int ReadTimed(void* buffer, uint32_t count, uint32_t milliseconds) = 0;
  // Waits until something can be read; a wait code.
  [[nodiscard]] virtual int Wait(uint32_t milliseconds) = 0;
};

}  // namespace kestrune
