
namespace kestrune {

// The lock keys' lights for the status bar: Caps Lock, Num Lock and Scroll Lock as the X
// keyboard extension reports them. Where the platform cannot tell (Wayland, no display) the
// state is unknown and the indicators are hidden.
// Main thread only.
#pragma once

struct LockKeyState {
  bool known = false;
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

namespace KeyIndicators {

// The state now; `known` is false where the platform cannot tell.
LockKeyState Read();

}  // namespace KeyIndicators

}  // namespace kestrune
