// Source of compressed bytes for Mp3Decoder3.
#pragma once

#include <cstdint>

namespace kestrune {

class IMp3Reader {
 public:
  // Places at most size bytes in buffer and returns how many; 0 means no more data (the source
  // has ended or was closed). May block until bytes arrive. Called on the decoding thread.
  virtual uint32_t Read(void* buffer, uint32_t size) = 0;

 protected:
  ~IMp3Reader() = default;
};

}  // namespace kestrune
