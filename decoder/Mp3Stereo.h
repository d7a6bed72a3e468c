// Layer III joint stereo: mid/side and intensity stereo of one granule, on requantised lines in
// transmitted order. Pure functions; any thread.
#pragma once

#include "decoder/Mp3BandTables.h"
#include "decoder/Mp3FrameHeader.h"
#include "decoder/Mp3ScaleFactors.h"
#include "decoder/Mp3SideInfo.h"

namespace kestrune::mpa {

// Applies the joint-stereo processing the header asks for. g and sfRight are the right channel's
// side information and scale factors (intensity positions). Intensity positions that overflow
// their table are treated as "no intensity stereo" for the band.
void ApplyMp3Stereo(const Mp3FrameHeader& h, const Mp3GranuleChannel& left,
                    const Mp3GranuleChannel& right, const Mp3ScaleFactors& sfRight,
                    const Mp3BandTable& bands, float xr[2][576]);

}  // namespace kestrune::mpa
