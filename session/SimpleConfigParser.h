// The connection-state file's parser: SimpleConfigParserBase with room for 1024 bytes, so at
// most 1023 bytes of entries. See SimpleConfigParserBase.
#pragma once

#include <cstddef>

#include "session/SimpleConfigParserBase.h"

namespace kestrune {

class SimpleConfigParser final : public SimpleConfigParserBase {
 public:
  static constexpr size_t kCapacity = 1024;

  SimpleConfigParser() : SimpleConfigParserBase(storage_, kCapacity) {}

 private:
  char storage_[kCapacity] = {};
};

}  // namespace kestrune
