/*
 * Applies joint-stereo processing to a granule's two requantised channels. When only mid/side is
 * on, it covers all lines. Otherwise the spectrum is split into stretches, which are scale-factor
 * bands, taken per window for short blocks. Each stretch is either intensity coded from the left
 * channel, with gains from the right channel's scale factor, or mid/side decoded. Intensity
 * applies only above the last non-zero right-channel line; that point is found per window for
 * short blocks and once for the long part.
 */
#include "decoder/Mp3Stereo.h"

#include <algorithm>
#include <cmath>

#include "decoder/Mp3Requantize.h"

namespace kestrune::mpa {
namespace {

constexpr float kInvSqrt2 = 0.70710678118654752f;

void MidSide(float* l, float* r, int n) {
  for (int i = 0; i < n; ++i) {
    const float m = l[i];
    const float s = r[i];
    // Mid m and side s give left (m + s) / sqrt 2 and right (m - s) / sqrt 2.
    l[i] = (m + s) * kInvSqrt2;
    r[i] = (m - s) * kInvSqrt2;
  }
}

bool AllZero(const float* x, int n) {
  for (int i = 0; i < n; ++i) {
    if (x[i] != 0.0f) return false;
  }
  return true;
}

// Left and right gains of an intensity position; false when the position is not usable.
bool IntensityGains(const Mp3FrameHeader& h, const Mp3GranuleChannel& right, int pos, int illegal,
                    float& kl, float& kr) {
  if (!h.lsf) {
    if (pos >= 7) return false;
    const double t = std::tan(pos * M_PI / 12.0);
    // The MPEG-1 ratio is tan(pos * pi / 12). pos 0 sends everything to the right and pos 6 to the
    // left; pos 3 gives t = 1, so both gains are 0.5.
    kl = static_cast<float>(pos == 6 ? 1.0 : t / (1.0 + t));
    kr = static_cast<float>(pos == 6 ? 0.0 : 1.0 / (1.0 + t));
    return true;
  }
  if (pos == illegal) return false;
  const double io = (right.scalefacCompress & 1) ? 0.70710678118654752 : 0.84089641525371454;
  kl = kr = 1.0f;
  if (pos & 1) {
    // Odd positions attenuate the left channel and even non-zero positions the right. For example,
    // pos 3 with io = 1/sqrt 2 gives kl = 0.5 and kr = 1.
    kl = static_cast<float>(std::pow(io, (pos + 1) / 2));
  } else if (pos != 0) {
    kr = static_cast<float>(std::pow(io, pos / 2));
  }
  return true;
}

// One stretch of lines that shares a scale-factor band (and window).
struct Stretch {
  int start;
  int length;
  int pos;
  int illegal;
  bool intensity;
};

}  // namespace

void ApplyMp3Stereo(const Mp3FrameHeader& h, const Mp3GranuleChannel& left,
                    const Mp3GranuleChannel& right, const Mp3ScaleFactors& sfRight,
                    const Mp3BandTable& bands, float xr[2][576]) {
  if (h.mode != 1 || h.channels != 2) return;
  const bool ms = (h.modeExtension & 2) != 0;
  const bool intensity = (h.modeExtension & 1) != 0;
  if (!intensity) {
    if (ms) MidSide(xr[0], xr[1], 576);
    return;
  }
  // Both channels share block type in joint stereo; a stream that disagrees follows the right.
  (void)left;
  const float* r = xr[1];
  // At most 39 short stretches (13 bands times 3 windows) plus 22 long ones.
  Stretch stretches[22 + 39];
  int n = 0;
  const int shortStart = Mp3ShortStart(right);
  bool shortAllZero = true;
  if (shortStart < 576) {
    // Per window: bands above the last band with right-channel lines are intensity coded.
    const int firstBand = shortStart == 0 ? 0 : 3;
    for (int w = 0; w < 3; ++w) {
      int firstIntensity = firstBand;
      for (int b = 12; b >= firstBand; --b) {
        const int width = bands.shortBand[b + 1] - bands.shortBand[b];
        const int start = bands.shortBand[b] * 3 + w * width;
        // Scans down from band 12; the first band with a non-zero right-channel line sets where
        // intensity begins in this window.
        if (!AllZero(r + start, width)) {
          firstIntensity = b + 1;
          shortAllZero = false;
          break;
        }
      }
      for (int b = firstBand; b < 13; ++b) {
        const int width = bands.shortBand[b + 1] - bands.shortBand[b];
        // Band 12 reuses band 11's position and illegal value; the long loop likewise maps band 21
        // to band 20.
        const int sb = std::min(b, 11);
        stretches[n++] = {bands.shortBand[b] * 3 + w * width, width, sfRight.shortSf[sb][w],
                          sfRight.shortIllegal[sb], b >= firstIntensity};
      }
    }
  }
  const int longEnd = std::min(shortStart, 576);
  if (longEnd > 0) {
    int last = longEnd;
    while (last > 0 && r[last - 1] == 0.0f) --last;
    // In a mixed block the long part may take intensity only when the right channel's whole short
    // part is zero.
    const bool longIntensityAllowed = shortAllZero;
    for (int b = 0; b < 22 && bands.longBand[b] < longEnd; ++b) {
      const int start = bands.longBand[b];
      const int end = std::min<int>(bands.longBand[b + 1], longEnd);
      const int sb = std::min(b, 20);
      stretches[n++] = {start, end - start, sfRight.longSf[sb], sfRight.longIllegal[sb],
                        longIntensityAllowed && start >= last};
    }
  }
  for (int k = 0; k < n; ++k) {
    const Stretch& s = stretches[k];
    float* pl = xr[0] + s.start;
    float* pr = xr[1] + s.start;
    float kl;
    float kr;
    // An unusable position falls back to mid/side when that mode is on; otherwise the stretch is
    // left as it is.
    if (s.intensity && IntensityGains(h, right, s.pos, s.illegal, kl, kr)) {
      for (int i = 0; i < s.length; ++i) {
        const float v = pl[i];
        pl[i] = v * kl;
        pr[i] = v * kr;
      }
    } else if (ms) {
      MidSide(pl, pr, s.length);
    }
  }
}

}  // namespace kestrune::mpa
