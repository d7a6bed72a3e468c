// Intensity stereo with positions at and beyond the ends of their tables: such bands keep both
// channels as transmitted (with mid/side where it is on) instead of reading past a table.
#include <gtest/gtest.h>

#include "decoder/Mp3BandTables.h"
#include "decoder/Mp3Stereo.h"

using namespace kestrune;

namespace {

using namespace mpa;

struct IntensityCase {
  const char* name;
  int version;  // 0 MPEG-1, 1 MPEG-2
  int position;
  int illegal;          // low-rate versions: the position meaning "no intensity"
  bool intensityScale;  // low-rate versions: the right channel's scalefac_compress bit 0
  float left;           // expected gains applied to the left channel's line
  float right;
};

const IntensityCase kCases[] = {
    {"mpeg1_centre", 0, 3, 7, false, 0.5f, 0.5f},
    {"mpeg1_hard_left", 0, 6, 7, false, 1.0f, 0.0f},
    {"mpeg1_first_illegal", 0, 7, 7, false, -1.0f, -1.0f},
    {"mpeg1_overflow", 0, 15, 7, false, -1.0f, -1.0f},
    {"lsf_zero", 1, 0, 15, false, 1.0f, 1.0f},
    {"lsf_odd", 1, 3, 15, true, 0.5f, 1.0f},           // (1/sqrt 2)^2
    {"lsf_even", 1, 4, 15, false, 1.0f, 0.70710678f},  // (2^-1/4)^2
    {"lsf_illegal", 1, 15, 15, false, -1.0f, -1.0f},
    {"lsf_largest_field", 1, 31, 31, true, -1.0f, -1.0f},
    {"lsf_large_even", 1, 30, 31, true, 1.0f, 0.0055243f},  // (1/sqrt 2)^15
};

class IntensityTest : public ::testing::TestWithParam<IntensityCase> {};

void PrintTo(const IntensityCase& c, std::ostream* os) { *os << c.name; }

TEST_P(IntensityTest, GainsOrBandLeftAlone) {
  const IntensityCase& c = GetParam();
  Mp3FrameHeader h;
  h.version = c.version;
  h.lsf = c.version != 0;
  h.mode = 1;           // joint stereo
  h.modeExtension = 1;  // intensity only
  h.channels = 2;
  h.rateIndex = c.version == 0 ? 0 : 3;
  Mp3GranuleChannel g;  // long blocks
  g.scalefacCompress = c.intensityScale ? 1 : 0;
  Mp3ScaleFactors sf;
  for (int b = 0; b < 22; ++b) {
    sf.longSf[b] = static_cast<uint8_t>(c.position);
    sf.longIllegal[b] = static_cast<uint8_t>(c.illegal);
  }
  float xr[2][576] = {};
  xr[0][300] = 1000.0f;  // right channel all zero: every band is intensity coded
  ApplyMp3Stereo(h, g, g, sf, kMp3BandTables[h.rateIndex], xr);
  if (c.left < 0) {
    EXPECT_EQ(xr[0][300], 1000.0f);
    EXPECT_EQ(xr[1][300], 0.0f);
  } else {
    EXPECT_NEAR(xr[0][300], 1000.0f * c.left, 1e-2);
    EXPECT_NEAR(xr[1][300], 1000.0f * c.right, 1e-2);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, IntensityTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IntensityCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
