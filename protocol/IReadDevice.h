// The reading side of a connection as the message decoders see it.
// Failures: false, or wait code 2. Called by the one thread that reads the connection.
#pragma once

#include <cstdint>

class IReadDevice {
 public:
  // Wait codes.
  static constexpr int kWaitTimeout = 0;
  static constexpr int kWaitReady = 1;
  static constexpr int kWaitError = 2;
  static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

  virtual ~IReadDevice() = default;
  // Reads exactly `length` bytes; false when fewer arrive (peer closed, error, no connection).
  [[nodiscard]] virtual bool Read(void* buffer, uint32_t length) = 0;
  // Reads `count` bytes within `milliseconds` in all; a wait code.
  [[nodiscard]] virtual int ReadTimed(void* buffer, uint32_t count, uint32_t milliseconds) = 0;
  // Waits until something can be read; a wait code.
  [[nodiscard]] virtual int Wait(uint32_t milliseconds) = 0;
};
