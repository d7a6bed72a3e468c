#include "ui/CDib.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace kestrune {

namespace {

constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// Blue, green and red, each moved by weight/256 of its distance to the target.
uint32_t Blend(uint32_t pixel, uint32_t target, int weight) {
  uint32_t out = pixel & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int c = static_cast<int>((pixel >> shift) & 0xFF);
    const int t = static_cast<int>((target >> shift) & 0xFF);
    // An arithmetic right shift of a negative product rounds toward minus infinity, which
    // is the rounding every stored picture was drawn with.
    const int moved = c + ((weight * (t - c)) >> 8);
    out |= static_cast<uint32_t>(moved & 0xFF) << shift;
  }
  return out;
}

}  // namespace

bool CDib::Create(int width, int height) {
  Free();
  if (width <= 0 || height <= 0) {
    return false;
  }
  // No window is larger than 256 M pixels (1 GiB); a size past that is a caller's mistake,
  // and asking the allocator for it would fail no more gracefully.
  const auto count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (count > kMaxPixels) {
    return false;
  }
  bits_.reset(new (std::nothrow) uint32_t[count]());
  if (!bits_) {
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void CDib::Free() {
  bits_.reset();
  width_ = 0;
  height_ = 0;
}

uint32_t CDib::Pixel(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) {
    return 0;
  }
  return bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

bool CDib::Clip(int x, int y, int w, int h, Span& out) const {
  if (!bits_) {
    return false;
  }
  // 64-bit sums: a caller's huge extent must not wrap into a small one.
  int64_t cw = w;
  int64_t ch = h;
  if (int64_t{x} + cw >= width_) {
    cw = int64_t{width_} - x;
  }
  if (int64_t{y} + ch >= height_) {
    ch = int64_t{height_} - y;
  }
  if (x < 0) {
    cw += x;
  }
  if (y < 0) {
    ch += y;
  }
  if (cw <= 0 || ch <= 0) {
    return false;
  }
  out.x = std::max(x, 0);
  out.y = std::max(y, 0);
  // The far edges were clipped first, so what is left lies inside the buffer.
  out.w = static_cast<int>(std::min<int64_t>(cw, width_ - out.x));
  out.h = static_cast<int>(std::min<int64_t>(ch, height_ - out.y));
  return out.w > 0 && out.h > 0;
}

void CDib::FillRect(int x, int y, int w, int h, uint32_t colour) {
  Span s;
  if (!Clip(x, y, w, h, s)) {
    return;
  }
  for (int row = s.y; row < s.y + s.h; ++row) {
    uint32_t* line = bits_.get() + static_cast<size_t>(row) * static_cast<size_t>(width_) + s.x;
    std::fill(line, line + s.w, colour);
  }
}

void CDib::BlendRect(int x, int y, int w, int h, uint32_t colour, int weight) {
  Span s;
  if (!Clip(x, y, w, h, s)) {
    return;
  }
  for (int row = s.y; row < s.y + s.h; ++row) {
    uint32_t* line = bits_.get() + static_cast<size_t>(row) * static_cast<size_t>(width_) + s.x;
    // Rows of one colour are the rule (background, band); blend each run once.
    uint32_t lastIn = ~line[0];
    uint32_t lastOut = 0;
    for (int i = 0; i < s.w; ++i) {
      if (line[i] != lastIn) {
        lastIn = line[i];
        lastOut = Blend(lastIn, colour, weight);
      }
      line[i] = lastOut;
    }
  }
}

void CDib::DrawLine(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!bits_) {
    return;
  }
  const int64_t dx = std::abs(int64_t{x2} - x1);
  const int64_t dy = std::abs(int64_t{y2} - y1);
  const int sx = x2 >= x1 ? 1 : -1;
  const int sy = y2 >= y1 ? 1 : -1;
  const int64_t steps = std::max(dx, dy);
  int64_t x = x1;
  int64_t y = y1;
  int64_t error = 0;
  for (int64_t i = 0; i < steps; ++i) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
      bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = colour;
    }
    // Step along the longer axis every time, along the shorter one when the error says so.
    if (dx >= dy) {
      x += sx;
      error += dy;
      if (2 * error > dx) {
        y += sy;
        error -= dx;
      }
    } else {
      y += sy;
      error += dx;
      if (2 * error > dy) {
        x += sx;
        error -= dy;
      }
    }
  }
}

}  // namespace kestrune
