/*
 * Tests for the CDib pixel buffer: how a colour lies in memory, how Create and Free change the
 * buffer's state, how rectangle fills and blends are clipped to the buffer, and how lines leave
 * out their end point. Each case starts from a freshly created buffer, so nothing drawn by one
 * case can show up in the next. Results are read back through Pixel. PixelsOf gathers every pixel
 * of one colour into a set, so each test compares a whole expected shape at once.
 */
#include "ui/CDib.h"
#include "tests/ui/DibColours.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>

using namespace kestrune;

namespace {

using uitest::kRed;
// Its value is 0, the same value a newly created buffer holds, so blending toward it pulls every
// channel down toward zero.
constexpr uint32_t kBlack = DibColour(0, 0, 0);

// The pixels of `dib` that hold `colour`, as (x, y) pairs.
std::set<std::pair<int, int>> PixelsOf(const CDib& dib, uint32_t colour) {
  // A set makes the comparison ignore scan order, and it catches both missing pixels and stray
  // ones.
  std::set<std::pair<int, int>> found;
  for (int y = 0; y < dib.Height(); ++y) {
    for (int x = 0; x < dib.Width(); ++x) {
      if (dib.Pixel(x, y) == colour) found.insert({x, y});
    }
  }
  return found;
}

TEST(CDib, ColourIsStoredAsBlueGreenRedAndASpareZeroByte) {
  // Worked value: 101 x 65536 = 6619136, 133 x 256 = 34048, and 6619136 + 34048 + 200 = 6653384,
  // so red sits in bits 16 to 23 and blue in the low byte.
  EXPECT_EQ(DibColour(101, 133, 200), 101u * 65536 + 133u * 256 + 200u);
  CDib dib;
  ASSERT_TRUE(dib.Create(1, 1));
  dib.FillRect(0, 0, 1, 1, DibColour(0x11, 0x22, 0x33));
  // In memory order the value 0x00112233 starts with its low byte, so these checks expect a
  // little-endian host.
  const auto* bytes = reinterpret_cast<const unsigned char*>(dib.Bits());
  EXPECT_EQ(bytes[0], 0x33);  // blue
  EXPECT_EQ(bytes[1], 0x22);  // green
  EXPECT_EQ(bytes[2], 0x11);  // red
  EXPECT_EQ(bytes[3], 0x00);
}

TEST(CDib, CreateAndFree) {
  CDib dib;
  EXPECT_EQ(dib.Bits(), nullptr);
  ASSERT_TRUE(dib.Create(7, 3));
  EXPECT_EQ(dib.Width(), 7);
  EXPECT_EQ(dib.Height(), 3);
  // (6, 2) is the last pixel of a 7 x 3 buffer, so the whole new buffer is expected to start at
  // zero.
  EXPECT_EQ(dib.Pixel(6, 2), 0u);  // a new buffer is black

  // Sizes that make no buffer leave none behind, and drawing then does nothing.
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 5},
                             std::pair{INT_MAX, INT_MAX}}) {
    // The first failing size also has to drop the 7 x 3 buffer made earlier, because the width,
    // height and Bits checks below expect an empty object. INT_MAX x INT_MAX is refused because
    // its byte size would overflow.
    EXPECT_FALSE(dib.Create(w, h)) << w << "x" << h;
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_EQ(dib.Height(), 0);
    EXPECT_EQ(dib.Bits(), nullptr);
    // These calls only have to return without touching memory, since there is no buffer to draw
    // into.
    dib.FillRect(0, 0, 10, 10, kRed);
    dib.BlendRect(0, 0, 10, 10, kRed, 128);
    dib.DrawLine(0, 0, 5, 5, kRed);
  }
  ASSERT_TRUE(dib.Create(2, 2));
  // After Free, the object is back in the empty state it had before its first Create.
  dib.Free();
  EXPECT_EQ(dib.Width(), 0);
  EXPECT_EQ(dib.Bits(), nullptr);
}

// Holds one FillRect request and the half-open area it is expected to fill on a 100 x 100 buffer.
struct ClipCase {
  const char* what;
  int x, y, w, h;
  int left, top, right, bottom;  // filled pixels [left, right) x [top, bottom); empty if equal
};

TEST(CDib, FillRectClipsAgainstTheBuffer) {
  // In the overflow case, 50 + INT_MAX cannot be held in an int, yet the fill must still stop at
  // the buffer's edge, at 100.
  const ClipCase cases[] = {
      {"inside", 10, 20, 5, 3, 10, 20, 15, 23},
      {"corner left of and above the buffer", -5, -5, 10, 10, 0, 0, 5, 5},
      {"past the right and bottom edges", 95, 97, 20, 20, 95, 97, 100, 100},
      {"exactly the whole buffer", 0, 0, 100, 100, 0, 0, 100, 100},
      {"larger than the buffer on every side", -10, -10, 200, 200, 0, 0, 100, 100},
      {"right of the buffer", 100, 0, 5, 5, 0, 0, 0, 0},
      {"wholly left of the buffer", -20, 0, 10, 5, 0, 0, 0, 0},
      {"zero width", 10, 10, 0, 5, 0, 0, 0, 0},
      {"negative height", 10, 10, 5, -3, 0, 0, 0, 0},
      {"extent that would overflow", 50, 50, INT_MAX, INT_MAX, 50, 50, 100, 100},
  };
  for (const ClipCase& c : cases) {
    CDib dib;
    ASSERT_TRUE(dib.Create(100, 100));
    dib.FillRect(c.x, c.y, c.w, c.h, kRed);
    std::set<std::pair<int, int>> expected;
    for (int y = c.top; y < c.bottom; ++y) {
      for (int x = c.left; x < c.right; ++x) expected.insert({x, y});
    }
    EXPECT_EQ(PixelsOf(dib, kRed), expected) << c.what;
  }
}

TEST(CDib, BlendRectMovesEachChannelTowardTheTargetRoundingDown) {
  CDib dib;
  ASSERT_TRUE(dib.Create(4, 1));
  dib.FillRect(0, 0, 1, 1, DibColour(255, 0, 128));
  dib.FillRect(1, 0, 1, 1, DibColour(255, 255, 255));
  dib.FillRect(2, 0, 1, 1, DibColour(10, 20, 30));
  dib.FillRect(3, 0, 1, 1, DibColour(255, 255, 255));
  dib.Bits()[3] |= 0xAB000000u;  // the spare byte is left alone
  // The blend covers pixels 0 to 2 only, so pixel 3 keeps its white and its spare byte until its
  // own blend below.
  dib.BlendRect(0, 0, 3, 1, kBlack, 120);
  // 255 + ((120 x -255) >> 8) = 255 - 120 = 135; 0 stays 0; 128 -> 128 - 60 = 68.
  EXPECT_EQ(dib.Pixel(0, 0), DibColour(135, 0, 68));
  // Each white channel follows the same step as the red channel of pixel 0: 255 - 120 = 135.
  EXPECT_EQ(dib.Pixel(1, 0), DibColour(135, 135, 135));
  // Steps of -4.69, -9.38 and -14.06 round toward minus infinity: -5, -10 and -15.
  EXPECT_EQ(dib.Pixel(2, 0), DibColour(5, 10, 15));
  // Toward white: 5 + ((30 x 250) >> 8) = 5 + 29, 10 + 28, 15 + 28.
  dib.BlendRect(2, 0, 1, 1, DibColour(255, 255, 255), 30);
  EXPECT_EQ(dib.Pixel(2, 0), DibColour(34, 38, 43));
  // 30 x -255 = -7650, and -7650 >> 8 = -30, so each channel goes from 255 to 225 while the spare
  // byte 0xAB stays.
  dib.BlendRect(3, 0, 1, 1, kBlack, 30);
  EXPECT_EQ(dib.Pixel(3, 0), 0xAB000000u | DibColour(225, 225, 225));
}

struct LineCase {
  const char* what;
  int x1, y1, x2, y2;
  std::set<std::pair<int, int>> pixels;
};

TEST(CDib, DrawLineStopsBeforeItsEndPoint) {
  std::set<std::pair<int, int>> vertical;
  // The vertical line from y 0 to y 10 covers rows 0 to 9, because row 10 is its end point.
  for (int y = 0; y < 10; ++y) vertical.insert({3, y});
  // For the shallow case, x advances one pixel per step and y moves at half that rate, rising at x
  // = 2. In the leaving case the buffer is 12 wide, so x = 12 and 13 fall outside and x = 14 is
  // the end point.
  const LineCase cases[] = {
      {"vertical", 3, 0, 3, 10, vertical},
      {"length zero", 4, 4, 4, 4, {}},
      {"horizontal leftward", 5, 2, 1, 2, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
      {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
      {"shallow, along x", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"steep, along y", 0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {"leaving the buffer skips the pixels outside", 10, 1, 14, 1, {{10, 1}, {11, 1}}},
      {"wholly outside", -9, -9, -1, -1, {}},
  };
  for (const LineCase& c : cases) {
    CDib dib;
    ASSERT_TRUE(dib.Create(12, 12));
    dib.DrawLine(c.x1, c.y1, c.x2, c.y2, kRed);
    EXPECT_EQ(PixelsOf(dib, kRed), c.pixels) << c.what;
  }
}

}  // namespace
