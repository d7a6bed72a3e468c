// Layer III short-block reordering: from transmitted order (band, window, line) to the order the
// inverse transform reads (line, window), in place. Pure function; any thread.
#pragma once

#include "decoder/Mp3BandTables.h"
#include "decoder/Mp3SideInfo.h"

namespace kestrune::mpa {

void ReorderMp3ShortBlocks(const Mp3GranuleChannel& g, const Mp3BandTable& bands, float xr[576]);

}  // namespace kestrune::mpa
