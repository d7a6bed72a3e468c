/*
 * Reduces aliasing between adjacent polyphase subbands of one granule channel by rotating pairs of
 * lines that mirror each other across each subband boundary, using the fixed cs and ca coefficient
 * tables. Block type decides which boundaries are touched.
 */
#include "decoder/Mp3Antialias.h"

#include <algorithm>

namespace kestrune::mpa {
namespace {

// cs[i] = 1 / sqrt(1 + c[i]^2), ca[i] = c[i] / sqrt(1 + c[i]^2) for the coefficients
// c = -0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037.
const float kCs[8] = {0.857492925713f, 0.881741997318f, 0.949628649103f, 0.983314592492f,
                      0.995517816068f, 0.999160558178f, 0.999899195244f, 0.999993155070f};
const float kCa[8] = {-0.514495755428f, -0.471731968565f, -0.313377454204f, -0.181913199611f,
                      -0.094574192526f, -0.040965582885f, -0.014198568572f, -0.003699974674f};

}  // namespace

void AntialiasMp3(const Mp3GranuleChannel& g, int sbLimit, float xr[576]) {
  int boundaries;
  // Short blocks skip alias reduction; mixed blocks treat only the long part, the boundary between
  // subbands 0 and 1.
  if (g.blockType == 2) {
    if (!g.mixedBlock) return;
    boundaries = 1;
  } else {
    // With sbLimit 0 this is -1, so no boundary is processed.
    boundaries = std::min(sbLimit - 1, 31);
  }
  for (int sb = 1; sb <= boundaries; ++sb) {
    // lo walks down from the last line of the lower subband and hi walks up from the first line of
    // the upper one, eight lines on each side.
    float* lo = xr + 18 * sb - 1;
    float* hi = xr + 18 * sb;
    for (int i = 0; i < 8; ++i) {
      const float a = lo[-i];
      const float b = hi[i];
      // The same cs and ca pair rotates each mirrored pair of lines; both inputs are read before
      // either is written back.
      lo[-i] = a * kCs[i] - b * kCa[i];
      hi[i] = b * kCs[i] + a * kCa[i];
    }
  }
}

}  // namespace kestrune::mpa
