// A 32-bit off-screen pixel buffer with the three drawing primitives the waveform control
// needs. Pixels are 4 bytes in the order blue, green, red and a fourth byte kept 0, so a
// colour (r, g, b) is the 32-bit value r x 65536 + g x 256 + b. Rows are stored bottom-up:
// buffer row 0 is the bottom row on the screen (CDrawDib turns them the right way up).
//
// Plain C++ without a window system; main thread by convention, any single thread in fact.
// A buffer that could not be made has width and height 0, and then every primitive draws
// nothing.
#pragma once

#include <cstdint>
#include <memory>

namespace kestrune {

// The stored value of the colour (red, green, blue).
[[nodiscard]] constexpr uint32_t DibColour(int red, int green, int blue) {
  return (static_cast<uint32_t>(red & 0xFF) << 16) | (static_cast<uint32_t>(green & 0xFF) << 8) |
         static_cast<uint32_t>(blue & 0xFF);
}

class CDib {
 public:
  CDib() = default;
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;
  ~CDib() = default;

  // Frees the old buffer and makes one of width x height pixels, all 0 (black). False, with
  // width and height 0, when either size is not positive, the buffer would exceed 256 M
  // pixels, or the memory cannot be had.
  [[nodiscard]] bool Create(int width, int height);
  // Releases the buffer; width and height become 0.
  void Free();

  [[nodiscard]] int Width() const { return width_; }
  [[nodiscard]] int Height() const { return height_; }
  // The pixels, row 0 first (the bottom row on the screen); nullptr without a buffer.
  [[nodiscard]] const uint32_t* Bits() const { return bits_.get(); }
  [[nodiscard]] uint32_t* Bits() { return bits_.get(); }
  // One pixel in buffer coordinates; 0 outside the buffer.
  [[nodiscard]] uint32_t Pixel(int x, int y) const;

  // Every pixel of the clipped rectangle becomes `colour`. The rectangle is clipped as the
  // callers have always relied on: first the far edges against the size, then negative
  // origins shorten it, so (-5, -5, 10, 10) covers the 5 x 5 corner at (0, 0).
  void FillRect(int x, int y, int w, int h, uint32_t colour);
  // Moves blue, green and red of every pixel of the clipped rectangle toward `colour` by
  // `weight` 256ths: c + ((weight x (target - c)) >> 8), rounding toward minus infinity. The
  // fourth byte stays as it is.
  void BlendRect(int x, int y, int w, int h, uint32_t colour, int weight);
  // Bresenham's line from (x1, y1) toward (x2, y2) along the longer axis; the end point is
  // not drawn, so a line of length 0 draws nothing. Points outside the buffer are skipped.
  void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour);

 private:
  struct Span {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
  };
  // The clipped rectangle; false when nothing of it is left.
  [[nodiscard]] bool Clip(int x, int y, int w, int h, Span& out) const;

  std::unique_ptr<uint32_t[]> bits_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace kestrune
