// Ownership of the objects that end with their own Release (COM-style interfaces: the player,
// the audio sources): a unique_ptr whose deleter calls Release, so that they are owned one way
// and never released by hand.
#pragma once

#include <memory>

namespace kestrune {

struct ReleaseDeleter {
  template <typename T>
  void operator()(T* object) const {
    object->Release();
  }
};

template <typename T>
using ReleasePtr = std::unique_ptr<T, ReleaseDeleter>;

}  // namespace kestrune
