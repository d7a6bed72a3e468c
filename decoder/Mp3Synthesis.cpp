#include "decoder/Mp3Synthesis.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "decoder/Mp3Simd_p.h"

namespace kestrune::mpa {
namespace {

// Synthesis window coefficients D[0..256] in units of 2^-16; the rest of the 512 follow from
// D[512 - i] = D[i] when i is a multiple of 64 and D[512 - i] = -D[i] otherwise.
const int32_t kWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,    228,    227,
    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,
    -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,
    -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,
    -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,
    -4533,  -5818,  -7154,  -8540,  -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,
};

struct SynthesisTables {
  float window[512];  // D scaled to 16-bit output
  float dct[5][16];   // 1 / (2 cos((2k + 1) pi / 2N)) for N = 32, 16, 8, 4, 2
};

const SynthesisTables& Tables() {
  static const SynthesisTables t = [] {
    SynthesisTables v{};
    for (int i = 0; i <= 256; ++i) v.window[i] = static_cast<float>(kWindowHalf[i]) * 0.5f;
    for (int i = 1; i < 256; ++i) {
      v.window[512 - i] = (i % 64 == 0) ? v.window[i] : -v.window[i];
    }
    for (int level = 0, n = 32; n >= 2; ++level, n /= 2) {
      for (int k = 0; k < n / 2; ++k) {
        v.dct[level][k] = static_cast<float>(0.5 / std::cos((2 * k + 1) * M_PI / (2.0 * n)));
      }
    }
    return v;
  }();
  return t;
}

// Four lanes of floats: the DCT runs on four time slots at once.
typedef float Lanes __attribute__((vector_size(16)));

// Unnormalised DCT-II of size N in place: X[m] = sum x[k] cos((2k + 1) m pi / 2N), by splitting
// into the DCTs of the sums and of the scaled differences of mirrored inputs.
template <int N>
inline void Dct(Lanes* x, const float (*coef)[16]) {
  if constexpr (N == 1) {
    (void)x;
    (void)coef;
  } else {
    Lanes a[N / 2];
    Lanes b[N / 2];
    for (int k = 0; k < N / 2; ++k) {
      a[k] = x[k] + x[N - 1 - k];
      b[k] = (x[k] - x[N - 1 - k]) * coef[0][k];
    }
    Dct<N / 2>(a, coef + 1);
    Dct<N / 2>(b, coef + 1);
    for (int m = 0; m < N / 2 - 1; ++m) {
      x[2 * m] = a[m];
      x[2 * m + 1] = b[m] + b[m + 1];
    }
    x[N - 2] = a[N / 2 - 1];
    x[N - 1] = b[N / 2 - 1];
  }
}

// Saturates and rounds to nearest (ties to even) without a library call: adding 1.5 * 2^23
// leaves the rounded integer in the low mantissa bits.
inline int16_t ToPcm(float v) {
  v = std::min(std::max(v, -32768.0f), 32767.0f);
  return static_cast<int16_t>(std::bit_cast<int32_t>(v + 12582912.0f) - 0x4B400000);
}

}  // namespace

KESTRUNE_DECODER_CLONES
void SynthesizeMp3(Mp3SynthesisState& state, const float in[18][32], int16_t* out, int stride) {
  const SynthesisTables& t = Tables();
  // Matrixing of all 18 slots first, four slots per pass (the last pass has two spare lanes).
  float y[20][32];
  for (int slot = 0; slot < 18; slot += 4) {
    Lanes x[32];
    for (int k = 0; k < 32; ++k) {
      for (int lane = 0; lane < 4; ++lane)
        x[k][lane] = slot + lane < 18 ? in[slot + lane][k] : 0.0f;
    }
    Dct<32>(x, t.dct);
    for (int m = 0; m < 32; ++m) {
      for (int lane = 0; lane < 4; ++lane) y[slot + lane][m] = x[m][lane];
    }
  }

  for (int slot = 0; slot < 18; ++slot) {
    const float* ys = y[slot];
    state.offset = (state.offset - 64) & 1023;
    float* v = state.v + state.offset;
    for (int i = 0; i < 16; ++i) v[i] = ys[i + 16];
    v[16] = 0.0f;
    for (int i = 17; i < 48; ++i) v[i] = -ys[48 - i];
    for (int i = 48; i < 64; ++i) v[i] = -ys[i - 48];

    float sum[32] = {};
    for (int i = 0; i < 8; ++i) {
      const float* va = state.v + ((state.offset + i * 128) & 1023);
      const float* vb = state.v + ((state.offset + i * 128 + 96) & 1023);
      const float* da = t.window + i * 64;
      const float* db = t.window + i * 64 + 32;
      for (int j = 0; j < 32; ++j) sum[j] += va[j] * da[j] + vb[j] * db[j];
    }
    int16_t pcm[32];
    for (int j = 0; j < 32; ++j) pcm[j] = ToPcm(sum[j]);
    int16_t* o = out + slot * 32 * stride;
    for (int j = 0; j < 32; ++j) o[j * stride] = pcm[j];
  }
}

}  // namespace kestrune::mpa
