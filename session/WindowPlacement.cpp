#include "session/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

#include "foundation/ISettings.h"

namespace {

constexpr const char* kSection = "Options";
constexpr int kCueDefaultShift = 100;

int64_t DistanceSquared(const PlacementRect& rect, int x, int y) {
  const int64_t dx = x < rect.left ? rect.left - x : (x >= rect.right ? x - rect.right + 1 : 0);
  const int64_t dy = y < rect.top ? rect.top - y : (y >= rect.bottom ? y - rect.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

// Keeps a rectangle's top-left corner on the screen nearest to it.
PlacementRect KeepOnScreen(const PlacementRect& rect, const ScreenArea& screen) {
  if (screen.work.Contains(rect.left, rect.top)) return rect;
  return {screen.work.left, screen.work.top, screen.work.left + rect.Width(), screen.work.top + rect.Height()};
}

}  // namespace

namespace WindowPlacement {

const ScreenArea* NearestScreen(std::span<const ScreenArea> screens, int x, int y) {
  const ScreenArea* best = nullptr;
  int64_t bestDistance = INT64_MAX;
  for (const ScreenArea& screen : screens) {
    const int64_t distance = DistanceSquared(screen.monitor, x, y);
    if (distance < bestDistance) {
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
  return placement;
}

bool WriteFrame(ISettings& settings, const FramePlacement& placement) {
  bool ok = settings.WriteInt(kSection, "Show", placement.show);
  ok = settings.WriteInt(kSection, "Left", placement.normal.left) && ok;
  ok = settings.WriteInt(kSection, "Right", placement.normal.right) && ok;
  ok = settings.WriteInt(kSection, "Top", placement.normal.top) && ok;
  ok = settings.WriteInt(kSection, "Bottom", placement.normal.bottom) && ok;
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

std::optional<FrameGeometry> RestoreFrame(const FramePlacement& stored, std::span<const ScreenArea> screens) {
  FrameGeometry geometry;
  if (stored.show == kShowDefault) return geometry;
  const ScreenArea* screen = NearestScreen(screens, stored.normal.left, stored.normal.top);
  if (screen == nullptr) return std::nullopt;
  geometry.useDefault = false;
  geometry.show = stored.show;
  // Stored relative to the work area of its screen.
  const int dx = screen->work.left - screen->monitor.left;
  const int dy = screen->work.top - screen->monitor.top;
  const PlacementRect onScreen{stored.normal.left + dx, stored.normal.top + dy, stored.normal.right + dx,
                               stored.normal.bottom + dy};
  geometry.rect = KeepOnScreen(onScreen, *screen);
  return geometry;
}

FramePlacement SaveFrame(int show, const PlacementRect& normal, std::span<const ScreenArea> screens) {
  FramePlacement placement;
  placement.show = show;
  placement.normal = normal;
  if (const ScreenArea* screen = NearestScreen(screens, normal.left, normal.top)) {
    const int dx = screen->work.left - screen->monitor.left;
    const int dy = screen->work.top - screen->monitor.top;
    placement.normal = {normal.left - dx, normal.top - dy, normal.right - dx, normal.bottom - dy};
  }
  return placement;
}

PlacementRect RestoreCue(const CuePlacement& stored, const PlacementRect& own, std::span<const ScreenArea> screens) {
  if (!stored.stored) {
    return {own.left + kCueDefaultShift, own.top + kCueDefaultShift, own.right + kCueDefaultShift,
            own.bottom + kCueDefaultShift};
  }
  const ScreenArea* screen = NearestScreen(screens, stored.rect.left, stored.rect.top);
  return screen == nullptr ? stored.rect : KeepOnScreen(stored.rect, *screen);
}

}  // namespace WindowPlacement
