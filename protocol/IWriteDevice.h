// The writing side of a connection as the message encoders see it. A sender takes the lock
// for the whole of one message so that messages from different threads never interleave.
// Failures: false. Any thread.
#pragma once

#include <cstdint>

namespace kestrune {

class IWriteDevice {
 public:
  virtual ~IWriteDevice() = default;
  virtual void Lock() = 0;
  // Writes one piece of a message; false when it cannot go out.
  [[nodiscard]] virtual bool Write(const void* buffer, uint32_t length) = 0;
  // Ends the message begun by Lock. A device may hold a message's pieces back until here;
  // false when what was held back could not be sent (callers that only write single pieces
  // may ignore the result).
  virtual bool Unlock() = 0;
};

}  // namespace kestrune
