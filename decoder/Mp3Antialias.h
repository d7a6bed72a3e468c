// Layer III alias reduction: butterflies across the boundaries of long-block subbands.
// Pure function; any thread.
#pragma once

#include "decoder/Mp3SideInfo.h"

namespace kestrune::mpa {

// Applies the butterflies to the boundaries between the subbands below sbLimit; subbands from
// sbLimit on are zero and stay zero.
void AntialiasMp3(const Mp3GranuleChannel& g, int sbLimit, float xr[576]);

}  // namespace kestrune::mpa
