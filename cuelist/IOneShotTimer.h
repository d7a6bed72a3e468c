// A one-shot timer of the window thread: the cue list's selection delay. The windows use a
// single-shot QTimer; programs without windows post to their loop; tests fire it by hand.
#pragma once

#include <cstdint>
#include <functional>

namespace kestrune {

class IOneShotTimer {
 public:
  virtual ~IOneShotTimer() = default;
  // (Re)starts the timer: `fire` runs once on the window thread `ms` milliseconds from now,
  // unless Start or Stop comes first (a pending run is then dropped).
  virtual void Start(uint32_t ms, std::function<void()> fire) = 0;
  virtual void Stop() = 0;
};

}  // namespace kestrune
