// A wall-clock time as the seconds since midnight that the archive's time-of-day filters take.
#pragma once

#include <cstdint>

namespace testsupport {

constexpr uint32_t Hms(int h, int m, int s) { return static_cast<uint32_t>(h * 3600 + m * 60 + s); }

}  // namespace testsupport
