// Where the main window and the cue list window open, and what is kept of them when the
// program ends, in the application profile's section "Options": the main window's "Show" (1
// normal, 2 minimised, 3 maximised; -1 or missing: the window system's default place) and its
// normal rectangle "Left", "Top", "Right", "Bottom", relative to the work area of its screen
// (the part the desktop's panels leave free); the cue list window's "CueShow" (1 visible) and
// its rectangle "CueLeft", "CueTop", "CueRight", "CueBottom" in screen coordinates (-1: its
// default place).
//
// Screens change between runs: a stored place is put on the screen nearest to its top-left
// corner, and a corner outside that screen's work area moves to the work area's top-left
// corner with the stored size (for both windows, so neither can open where no screen shows it).
//
// Plain values and functions; any thread.
#pragma once

#include <optional>
#include <span>

class ISettings;

struct PlacementRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PlacementRect&) const = default;
};

// One screen: its whole rectangle and its work area, in screen coordinates.
struct ScreenArea {
  PlacementRect monitor;
  PlacementRect work;
};

enum ShowCommand : int { kShowDefault = -1, kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3 };

// The main window as stored.
struct FramePlacement {
  int show = kShowDefault;
  PlacementRect normal;  // relative to the work area
};

// The main window's place on screen.
struct FrameGeometry {
  bool useDefault = true;  // the window system's default place and size; the rest unused
  int show = kShowNormal;
  PlacementRect rect;  // screen coordinates
};

struct CuePlacement {
  bool shown = false;
  bool stored = false;  // false: the default place, 100 px right and down of the window's own
  PlacementRect rect;   // screen coordinates
};

namespace WindowPlacement {

// The screen nearest to (x, y): the one holding it, else the one at the least distance; the
// first wins a tie. Null when there are no screens.
const ScreenArea* NearestScreen(std::span<const ScreenArea> screens, int x, int y);

FramePlacement ReadFrame(ISettings& settings);
// False when a value could not be kept.
[[nodiscard]] bool WriteFrame(ISettings& settings, const FramePlacement& placement);
CuePlacement ReadCue(ISettings& settings);
[[nodiscard]] bool WriteCue(ISettings& settings, const CuePlacement& placement);

// Where the stored main window opens; nothing when no screen is known (the window cannot be
// placed: "GetMonitorInfo failed").
std::optional<FrameGeometry> RestoreFrame(const FramePlacement& stored, std::span<const ScreenArea> screens);
// What to store for a main window whose normal rectangle is `normal` (screen coordinates).
FramePlacement SaveFrame(int show, const PlacementRect& normal, std::span<const ScreenArea> screens);
// The cue list window's rectangle: the stored one (kept on a screen), else `own` moved 100
// pixels right and down.
PlacementRect RestoreCue(const CuePlacement& stored, const PlacementRect& own, std::span<const ScreenArea> screens);

}  // namespace WindowPlacement
