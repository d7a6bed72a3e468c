// The first operation shared by the request and the callback interface: told when a text or
// byte array is longer than its field allows. The message then fails whatever it returns.
// Called on the thread that encodes or decodes the message.
#pragma once

#include <cstdint>

namespace kestrune {

class IArrayOverflow {
 public:
  virtual ~IArrayOverflow() = default;
  virtual bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) = 0;
};

}  // namespace kestrune
