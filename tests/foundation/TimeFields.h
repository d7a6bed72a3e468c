// The time tests compare a value by all its fields at once, the daylight flag last.
#pragma once

#include <string>

#include "foundation/BaseTime.h"

using namespace kestrune;

namespace foundationtest {

inline std::string Fields(const BaseTime& t) { return FormatTime(t, "%Y-%m-%d %H:%M:%S %z"); }

}  // namespace foundationtest
