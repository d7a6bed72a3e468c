#include "audio/Mp3Player.h"

#include <new>

namespace kestrune {

IMp3Player3* CreateMp3Player() {
  try {
    return new Mp3Player();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace kestrune
