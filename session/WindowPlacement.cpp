/*
 * Reads and writes the places of the main and cue list windows in the settings section "Options",
 * and fits them to the current screens. A stored place goes through NearestScreen to pick a screen
 * and through KeepOnScreen to fit that screen's work area. The main window's rectangle is shifted
 * between screen coordinates and the work-area-relative form on save and restore. The cue window's
 * rectangle stays in screen coordinates. Arithmetic is done in 64 bits before narrowing back to
 * int.
 */
#include "session/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

#include "foundation/ISettings.h"

namespace kestrune {

namespace {

constexpr const char* kSection = "Options";

// In 64 bits and as a double: stored values may be anything an int holds, and their
// differences and squares would overflow an int (or even a 64-bit integer).
double DistanceSquared(const PlacementRect& rect, int64_t x, int64_t y) {
  // Right and bottom are exclusive, hence the +1. For left 0 and right 100: x 150 gives dx 51
  // (distance to pixel 99), x 50 gives 0, and x -20 gives 20.
  const double dx = static_cast<double>(x < rect.left ? rect.left - x : (x >= rect.right ? x - rect.right + 1 : 0));
  const double dy = static_cast<double>(y < rect.top ? rect.top - y : (y >= rect.bottom ? y - rect.bottom + 1 : 0));
  return dx * dx + dy * dy;
}

// A rectangle without width or height (or turned inside out) has no window to show.
bool Visible(int64_t width, int64_t height) { return width > 0 && height > 0; }

// Puts a rectangle (64-bit edges) into the work area of `screen`: a top-left corner outside it
// goes to the work area's top-left corner; a window larger than the work area is made as large
// as it; one that reaches past its right or bottom edge moves back in.
PlacementRect KeepOnScreen(int64_t left, int64_t top, int64_t right, int64_t bottom, const ScreenArea& screen) {
  const PlacementRect& work = screen.work;
  // Size is capped at the work area's. With a work area 0..1920 wide, a stored 100..2500 gets
  // width 1920, and its left is then pulled to 0.
  const int64_t width = std::min<int64_t>(right - left, work.Width());
  const int64_t height = std::min<int64_t>(bottom - top, work.Height());
  // Contains treats the right and bottom edges as outside, so a corner exactly at work.right is
  // reset to work.left.
  if (!work.Contains(left, top)) {
    left = work.left;
    top = work.top;
  }
  // This only moves the window left or up. Because width is at most the work area's, left stays at
  // or right of work.left.
  left = std::min<int64_t>(left, work.right - width);
  top = std::min<int64_t>(top, work.bottom - height);
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width),
          static_cast<int>(top + height)};
}

PlacementRect KeepOnScreen(const PlacementRect& rect, const ScreenArea& screen) {
  return KeepOnScreen(rect.left, rect.top, rect.right, rect.bottom, screen);
}

}  // namespace

namespace WindowPlacement {

// A screen holding the point has distance 0, so the first screen that holds it wins; the strict <
// also keeps the first of equally distant screens.
const ScreenArea* NearestScreen(std::span<const ScreenArea> screens, int64_t x, int64_t y) {
  const ScreenArea* best = nullptr;
  double bestDistance = 0.0;
  for (const ScreenArea& screen : screens) {
    const double distance = DistanceSquared(screen.monitor, x, y);
    if (best == nullptr || distance < bestDistance) {
      best = &screen;
      bestDistance = distance;
    }
  }
  return best;
}

FramePlacement ReadFrame(ISettings& settings) {
  FramePlacement placement;
  placement.show = settings.GetInt(kSection, "Show", kShowDefault);
  placement.normal.left = settings.GetInt(kSection, "Left", 0);
  placement.normal.top = settings.GetInt(kSection, "Top", 0);
  placement.normal.right = settings.GetInt(kSection, "Right", 0);
  placement.normal.bottom = settings.GetInt(kSection, "Bottom", 0);
  // A negative stored panel height reads as 0, the default.
  placement.panelHeight = std::max(settings.GetInt(kSection, "PanelHeight", 0), 0);
  return placement;
}

bool WriteFrame(ISettings& settings, const FramePlacement& placement) {
  bool ok = settings.WriteInt(kSection, "Show", placement.show);
  // The write comes before && ok, so every value is still written after a failed one; ok ends
  // false if any write failed.
  ok = settings.WriteInt(kSection, "Left", placement.normal.left) && ok;
  ok = settings.WriteInt(kSection, "Right", placement.normal.right) && ok;
  ok = settings.WriteInt(kSection, "Top", placement.normal.top) && ok;
  ok = settings.WriteInt(kSection, "Bottom", placement.normal.bottom) && ok;
  ok = settings.WriteInt(kSection, "PanelHeight", placement.panelHeight) && ok;
  return ok;
}

CuePlacement ReadCue(ISettings& settings) {
  CuePlacement placement;
  placement.shown = settings.GetInt(kSection, "CueShow", 0) != 0;
  placement.rect.left = settings.GetInt(kSection, "CueLeft", -1);
  placement.rect.right = settings.GetInt(kSection, "CueRight", -1);
  placement.rect.top = settings.GetInt(kSection, "CueTop", -1);
  placement.rect.bottom = settings.GetInt(kSection, "CueBottom", -1);
  const PlacementRect& r = placement.rect;
  // The rectangle counts as stored only when no edge is -1, the missing-value default; one -1 edge
  // drops the whole rectangle.
  placement.stored = r.left != -1 && r.right != -1 && r.top != -1 && r.bottom != -1;
  return placement;
}

bool WriteCue(ISettings& settings, const CuePlacement& placement) {
  bool ok = settings.WriteInt(kSection, "CueShow", placement.shown ? 1 : 0);
  ok = settings.WriteInt(kSection, "CueLeft", placement.rect.left) && ok;
  ok = settings.WriteInt(kSection, "CueRight", placement.rect.right) && ok;
  ok = settings.WriteInt(kSection, "CueTop", placement.rect.top) && ok;
  ok = settings.WriteInt(kSection, "CueBottom", placement.rect.bottom) && ok;
  return ok;
}

PlacementRect DefaultFrameRect(const ScreenArea& screen) {
  const PlacementRect& work = screen.work;
  // For a work area of 0,0,1920,1080: width 1280, height 720, left 320, top 180, giving
  // 320,180,1600,900.
  const int64_t width = work.Width() * 2 / 3;
  const int64_t height = work.Height() * 2 / 3;
  const int64_t left = work.left + (work.Width() - width) / 2;
  const int64_t top = work.top + (work.Height() - height) / 2;
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width),
          static_cast<int>(top + height)};
}

std::optional<FrameGeometry> RestoreFrame(const FramePlacement& stored, std::span<const ScreenArea> screens) {
  FrameGeometry geometry;
  // With no screens this still returns a geometry: useDefault with an all-zero rect.
  if (stored.show == kShowDefault) {
    // The default place is on the first (primary) screen.
    if (!screens.empty()) geometry.rect = DefaultFrameRect(screens.front());
    return geometry;
  }
  // The screen is chosen by the stored, work-area-relative corner before it is shifted.
  const ScreenArea* screen = NearestScreen(screens, stored.normal.left, stored.normal.top);
  if (screen == nullptr) return std::nullopt;
  // An empty stored rectangle takes the default place and leaves show at kShowNormal, whatever was
  // stored.
  if (!Visible(stored.normal.Width(), stored.normal.Height())) {
    geometry.rect = DefaultFrameRect(*screen);
    return geometry;
  }
  geometry.useDefault = false;
  geometry.show = stored.show;
  // Stored relative to the work area of its screen.
  const int64_t dx = int64_t{screen->work.left} - screen->monitor.left;
  const int64_t dy = int64_t{screen->work.top} - screen->monitor.top;
  geometry.rect = KeepOnScreen(stored.normal.left + dx, stored.normal.top + dy, stored.normal.right + dx,
                               stored.normal.bottom + dy, *screen);
  return geometry;
}

FramePlacement SaveFrame(int show, const PlacementRect& normal, std::span<const ScreenArea> screens) {
  FramePlacement placement;
  placement.show = show;
  placement.normal = normal;
  if (const ScreenArea* screen = NearestScreen(screens, normal.left, normal.top)) {
    // This is the inverse of RestoreFrame's shift: screen left 58 with a work offset of 48 is
    // stored as 10. With no screens, the rectangle is stored as given.
    const int dx = screen->work.left - screen->monitor.left;
    const int dy = screen->work.top - screen->monitor.top;
    placement.normal = {normal.left - dx, normal.top - dy, normal.right - dx, normal.bottom - dy};
  }
  return placement;
}

std::optional<PlacementRect> RestoreCue(const CuePlacement& stored, std::span<const ScreenArea> screens) {
  // An unstored or empty rectangle, or no screen, gives nothing. No work-area shift is applied,
  // because cue coordinates are stored on screen.
  if (!stored.stored || !Visible(stored.rect.Width(), stored.rect.Height())) return std::nullopt;
  const ScreenArea* screen = NearestScreen(screens, stored.rect.left, stored.rect.top);
  if (screen == nullptr) return std::nullopt;
  return KeepOnScreen(stored.rect, *screen);
}

}  // namespace WindowPlacement

}  // namespace kestrune
