/*
 * Requantises Huffman values into frequency lines. Each scale-factor band gets a gain of 2^(q/4),
 * where q combines global gain, scale factor and preflag, plus subblock gain for short windows.
 * Each value is mapped through a cached |x|^(4/3) table and its sign is restored. Long bands cover
 * the lines below the short start; short bands then follow window by window, in transmitted order.
 */
#include "decoder/Mp3Requantize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace kestrune::mpa {
namespace {

// Largest magnitude a spectral value can have: 15 plus 13 linbits.
constexpr int kMaxValue = 15 + 8191;

const std::array<float, kMaxValue + 1>& Pow43() {
  static const std::array<float, kMaxValue + 1> table = [] {
    std::array<float, kMaxValue + 1> t{};
    // Built once on first use, with one float per possible magnitude.
    for (int i = 0; i <= kMaxValue; ++i) t[i] = static_cast<float>(std::pow(double(i), 4.0 / 3.0));
    return t;
  }();
  return table;
}

// Raised amplification of the upper long bands when preflag is set.
const uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

inline float QuarterPower(int quarters) {
  static const double kQuarter[4] = {1.0, 1.189207115002721, 1.414213562373095, 1.681792830507429};
  // Splits q into a quarter step from the table and an integer power of two. For q = -7, -7 & 3 is
  // 1 and -7 >> 2 is -2, giving 1.189... * 2^-2 = 2^(-7/4).
  return static_cast<float>(std::ldexp(kQuarter[quarters & 3], quarters >> 2));
}

inline void Scale(const int32_t* is, float* xr, int n, float gain, const float* pow43) {
  for (int i = 0; i < n; ++i) {
    // Branch-free sign: the signs of spectral values are unpredictable.
    const int32_t v = is[i];
    const int32_t mask = v >> 31;
    // mask is -1 for a negative v, so (v ^ mask) - mask is |v|; the same mask then sets the
    // float's sign bit.
    const float m = pow43[(v ^ mask) - mask] * gain;
    xr[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(m) ^
                                 (static_cast<uint32_t>(mask) & 0x80000000u));
  }
}

}  // namespace

void RequantizeMp3(const int32_t is[576], int count, const Mp3GranuleChannel& g,
                   const Mp3ScaleFactors& sf, const Mp3BandTable& bands, float xr[576]) {
  const float* pow43 = Pow43().data();
  // A global gain of 210 gives q = 0, a factor of 1 before any scale factors.
  const int global = int(g.globalGain) - 210;
  const int shift = g.scalefacScale ? 4 : 2;
  const int shortStart = Mp3ShortStart(g);
  int line = 0;
  // Stops at count, because the lines from count on are zeroed at the end.
  for (int b = 0; b < 22 && line < count && bands.longBand[b] < shortStart; ++b) {
    const int end = std::min<int>(bands.longBand[b + 1], count);
    const int sfv = sf.longSf[b] + (g.preflag ? kPretab[b] : 0);
    Scale(is + line, xr + line, end - line, QuarterPower(global - shift * sfv), pow43);
    line = end;
  }
  if (shortStart < 576) {
    for (int b = shortStart == 0 ? 0 : 3; b < 13 && line < count; ++b) {
      const int width = bands.shortBand[b + 1] - bands.shortBand[b];
      for (int w = 0; w < 3 && line < count; ++w) {
        const int end = std::min(line + width, count);
        // Subblock gain counts 8 quarters per step, so each step divides the window's values by 4.
        const int q = global - 8 * g.subblockGain[w] - shift * sf.shortSf[b][w];
        Scale(is + line, xr + line, end - line, QuarterPower(q), pow43);
        line = end;
      }
    }
  }
  std::fill(xr + line, xr + 576, 0.0f);
}

}  // namespace kestrune::mpa
