// The colours the drawing tests paint with and read back.
#pragma once

#include <QColor>
#include <cstdint>

#include "ui/CDib.h"

using namespace kestrune;

namespace uitest {

constexpr uint32_t kRed = DibColour(255, 0, 0);

// A bitmap colour as the QImage pixel it becomes.
inline QRgb Rgb(uint32_t dibColour) { return 0xFF000000u | dibColour; }

}  // namespace uitest
