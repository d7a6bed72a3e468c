// A byte sink. The archive file writer and the player's input implement it; the network
// connection and the local file source write audio into whichever one is installed.
#pragma once

#include <cstdint>

namespace kestrune {

class IWrite1 {
 public:
  virtual ~IWrite1() = default;
  // Takes `size` bytes; false when the sink cannot take them (closed, disk full, stopped).
  // Called on the producing thread (connection or file source thread).
  [[nodiscard]] virtual bool Write(const void* data, uint32_t size) = 0;
};

}  // namespace kestrune
