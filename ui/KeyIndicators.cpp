/*
 * Reads the Caps, Num and Scroll Lock indicator lights from the X keyboard extension. Each light's
 * bit is looked up by its X indicator name rather than assumed. Read returns a state with known
 * false when there is no X11 display or the indicator state cannot be read.
 */
#include "ui/KeyIndicators.h"

#include <QGuiApplication>
#include <X11/XKBlib.h>

namespace kestrune {

namespace {

// The indicators' names as the X server calls them: their bit in the state word can differ.
unsigned IndicatorMask(Display* display, const char* name) {
  // True here means only_if_exists: the atom is not created, and a name the server lacks gives a
  // zero mask, so that light reads as off.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return 0;
  int index = -1;
  // The index is checked to be from 0 to 31 so the shift stays within 32 bits; index 1 gives mask
  // 0x2.
  if (!XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr) || index < 0 || index > 31) return 0;
  return 1U << static_cast<unsigned>(index);
}

}  // namespace

namespace KeyIndicators {

LockKeyState Read() {
  LockKeyState state;
  // Without an application object or an X11 native interface (on Wayland, for example), the state
  // stays unknown.
  auto* x11 = qApp == nullptr ? nullptr : qApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 == nullptr ? nullptr : x11->display();
  if (display == nullptr) return state;
  unsigned lights = 0;
  if (XkbGetIndicatorState(display, XkbUseCoreKbd, &lights) != Success) return state;
  // The masks are looked up once, on the first read that gets this far, using the display at that
  // time.
  static const unsigned caps = IndicatorMask(display, "Caps Lock");
  static const unsigned num = IndicatorMask(display, "Num Lock");
  static const unsigned scroll = IndicatorMask(display, "Scroll Lock");
  state.known = true;
  state.caps = (lights & caps) != 0;
  state.num = (lights & num) != 0;
  state.scroll = (lights & scroll) != 0;
  return state;
}

}  // namespace KeyIndicators

}  // namespace kestrune
