/*
 * Turns 576 frequency lines into 18 time slots of 32 subband samples. Each subband gets either a
 * 36-point inverse MDCT with its block type's window or three windowed 12-point transforms. The
 * result is then overlap-added with the tail of the previous call, which is kept in
 * Mp3OverlapState. The cosine and window tables are built once, on first use. Each call consumes
 * and replaces the stored overlap, so calls on one state must follow granule order.
 */
#include "decoder/Mp3Imdct.h"

#include <cmath>

#include "decoder/Mp3Simd_p.h"

namespace kestrune::mpa {
namespace {

// The 36-point inverse MDCT x[i] = sum X[k] cos(pi/72 (2i + 19)(2k + 1)) has only 18 distinct
// outputs: x[17 - i] = -x[i] for i < 9 and x[35 - j] = x[18 + j] for j < 9. The table holds the
// cosines of x[0..8] and x[18..26], input-major so that the inner loop runs over outputs.
struct LongTables {
  float cosine[18][20];  // [k][r]; two columns of padding keep the rows vectorisable
  // Window 0 is the plain sine. Start window 1 is a sine rise, then flat, then a short fall, then
  // zeros. Stop window 3 mirrors it. Short blocks take their window from ShortTables.
  float window[4][36];   // by block type; 2 is unused
};

struct ShortTables {
  float cosine[6][12];  // [k][i] for x[i] = sum X[k] cos(pi/24 (2i + 7)(2k + 1)), windowed
};

const LongTables& Long() {
  static const LongTables t = [] {
    LongTables v{};
    for (int k = 0; k < 18; ++k) {
      for (int r = 0; r < 18; ++r) {
        // Columns 0-8 hold x[0..8] and columns 9-17 hold x[18..26]; the symmetries give the other
        // outputs.
        const int i = r < 9 ? r : r + 9;
        v.cosine[k][r] = static_cast<float>(std::cos(M_PI / 72.0 * (2 * i + 19) * (2 * k + 1)));
      }
    }
    for (int i = 0; i < 36; ++i) {
      const double sine = std::sin(M_PI / 36.0 * (i + 0.5));
      v.window[0][i] = static_cast<float>(sine);
      v.window[1][i] = static_cast<float>(i < 18   ? sine
                                          : i < 24 ? 1.0
                                          : i < 30 ? std::sin(M_PI / 12.0 * (i - 18 + 0.5))
                                                   : 0.0);
      v.window[3][i] = static_cast<float>(i < 6    ? 0.0
                                          : i < 12 ? std::sin(M_PI / 12.0 * (i - 6 + 0.5))
                                          : i < 18 ? 1.0
                                                   : sine);
      v.window[2][i] = 0.0f;
    }
    return v;
  }();
  return t;
}

const ShortTables& Short() {
  static const ShortTables t = [] {
    ShortTables v{};
    for (int k = 0; k < 6; ++k) {
      for (int i = 0; i < 12; ++i) {
        v.cosine[k][i] = static_cast<float>(std::cos(M_PI / 24.0 * (2 * i + 7) * (2 * k + 1)) *
                                            std::sin(M_PI / 12.0 * (i + 0.5)));
      }
    }
    return v;
  }();
  return t;
}

KESTRUNE_DECODER_CLONES
void LongBlock(const float* in, int blockType, float* overlap, float* out) {
  const LongTables& t = Long();
  float acc[20] = {};
  for (int k = 0; k < 18; ++k) {
    const float x = in[k];
    // acc[18] and acc[19] only collect the zero padding columns.
    for (int r = 0; r < 20; ++r) acc[r] += x * t.cosine[k][r];
  }
  const float* w = t.window[blockType];
  for (int i = 0; i < 9; ++i) {
    // The first half of the windowed output is added to the stored overlap; x[17 - i] = -x[i]
    // supplies the mirrored sample.
    out[i] = overlap[i] + acc[i] * w[i];
    out[17 - i] = overlap[17 - i] - acc[i] * w[17 - i];
    // The second half becomes the next call's overlap; since x[35 - j] = x[18 + j], both indices
    // come from acc[9 + i].
    overlap[i] = acc[9 + i] * w[18 + i];
    overlap[17 - i] = acc[9 + i] * w[35 - i];
  }
}

KESTRUNE_DECODER_CLONES
void ShortBlock(const float* in, float* overlap, float* out) {
  const ShortTables& t = Short();
  float z[36] = {};
  for (int w = 0; w < 3; ++w) {
    float y[12] = {};
    for (int k = 0; k < 6; ++k) {
      // After reordering, the input is interleaved by window: line k of window w is at in[3 * k +
      // w].
      const float x = in[3 * k + w];
      for (int i = 0; i < 12; ++i) y[i] += x * t.cosine[k][i];
    }
    // Window w's 12 samples start at 6 + 6w in the 36-sample span. The three windows therefore
    // overlap by half, and samples 0-5 and 30-35 stay zero.
    for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += y[i];
  }
  for (int i = 0; i < 18; ++i) {
    out[i] = overlap[i] + z[i];
    // Samples 18-35 of the span are carried into the next call.
    overlap[i] = z[18 + i];
  }
}

}  // namespace

KESTRUNE_DECODER_CLONES
void HybridMp3(const Mp3GranuleChannel& g, const float xr[576], int sbLimit, Mp3OverlapState& state,
               float out[18][32]) {
  for (int sb = 0; sb < 32; ++sb) {
    float* overlap = state.overlap[sb];
    float slot[18];
    // Above sbLimit the input is zero, so the subband only outputs its stored overlap and then
    // clears it.
    if (sb >= sbLimit) {
      for (int i = 0; i < 18; ++i) {
        slot[i] = overlap[i];
        overlap[i] = 0.0f;
      }
    } else if (g.blockType == 2 && !(g.mixedBlock && sb < 2)) {
      ShortBlock(xr + 18 * sb, overlap, slot);
    } else {
      // The long part of a mixed block, and subbands 0-1 of mixed start or stop blocks, use the
      // normal window 0.
      LongBlock(xr + 18 * sb, (g.blockType == 2 || (g.mixedBlock && sb < 2)) ? 0 : g.blockType,
                overlap, slot);
    }
    if (sb & 1) {
      // Frequency inversion: the odd time slots of odd subbands are negated.
      for (int i = 1; i < 18; i += 2) slot[i] = -slot[i];
    }
    for (int i = 0; i < 18; ++i) out[i][sb] = slot[i];
  }
}

}  // namespace kestrune::mpa
