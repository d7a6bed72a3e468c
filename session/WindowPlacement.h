// Where the main window and the cue list window open, and what is kept of them when the
// program ends, in the application profile's section "Options": the main window's "Show" (1
// normal, 2 minimised, 3 maximised; -1 or missing: the window system's default place) and its
// normal rectangle "Left", "Top", "Right", "Bottom", relative to the work area of its screen
// (the part the desktop's panels leave free), and the player panel's height "PanelHeight"; the cue list window's
// "CueShow" (1 visible) and its rectangle "CueLeft", "CueTop", "CueRight", "CueBottom" in screen coordinates (-1: its
// default place).
//
// Screens change between runs, and the values may have been edited: a stored place is put on the
// screen nearest to its top-left corner; a corner outside that screen's work area moves to the
// work area's top-left corner; a window larger than the work area is made as large as it, and
// one that reaches past its right or bottom edge moves back in. A stored rectangle without width
// or height gives the window its default place. (For both windows, so neither can open where no
// screen shows it, nor larger than the screen.)
//
// Plain values and functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kestrune {

class ISettings;

struct PlacementRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  // 64-bit: a stored rectangle may span more than an int holds.
  int64_t Width() const { return int64_t{right} - left; }
  int64_t Height() const { return int64_t{bottom} - top; }
  bool Contains(int64_t x, int64_t y) const { return x >= left && x < right && y >= top && y < bottom; }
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
  int panelHeight = 0;   // "PanelHeight": where the user dragged the splitter bar; 0: the default
};

// The main window's place on screen.
struct FrameGeometry {
  bool useDefault = true;  // the default place: `rect` (when a screen is known), shown normal
  int show = kShowNormal;
  PlacementRect rect;  // screen coordinates
};

struct CuePlacement {
  bool shown = false;
  bool stored = false;  // false: the window's default place
  PlacementRect rect;   // screen coordinates
};

namespace WindowPlacement {

// The screen nearest to (x, y): the one holding it, else the one at the least distance; the
// first wins a tie. Null when there are no screens.
const ScreenArea* NearestScreen(std::span<const ScreenArea> screens, int64_t x, int64_t y);

FramePlacement ReadFrame(ISettings& settings);
// False when a value could not be kept.
[[nodiscard]] bool WriteFrame(ISettings& settings, const FramePlacement& placement);
CuePlacement ReadCue(ISettings& settings);
[[nodiscard]] bool WriteCue(ISettings& settings, const CuePlacement& placement);

// The main window's place when none is stored: two thirds of the work area's width and height,
// centred in it.
PlacementRect DefaultFrameRect(const ScreenArea& screen);
// Where the stored main window opens; nothing when no screen is known (the window cannot be
// placed: "GetMonitorInfo failed").
std::optional<FrameGeometry> RestoreFrame(const FramePlacement& stored, std::span<const ScreenArea> screens);
// What to store for a main window whose normal rectangle is `normal` (screen coordinates).
FramePlacement SaveFrame(int show, const PlacementRect& normal, std::span<const ScreenArea> screens);
// The cue list window's stored rectangle, kept on a screen; nothing when none is stored that
// could be shown (or no screen is known): the window then takes its default place, 100 pixels
// right of and below the main window's corner.
std::optional<PlacementRect> RestoreCue(const CuePlacement& stored, std::span<const ScreenArea> screens);

}  // namespace WindowPlacement

}  // namespace kestrune
