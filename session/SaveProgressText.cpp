#include "session/SaveProgressText.h"

#include <cinttypes>
#include <cstdio>

namespace kestrune {

namespace {

std::string SizeText(uint64_t bytes) {
  constexpr uint64_t kMb = 1024 * 1024;
  char text[48];
  if (bytes < kMb) {
    std::snprintf(text, sizeof text, "%" PRIu64 " KB", bytes / 1024);
  } else {
    // Tenths of a MB in whole numbers: no rounding up through a double, no overflow.
    const uint64_t tenths = bytes / kMb * 10 + bytes % kMb * 10 / kMb;
    std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64 " MB", tenths / 10, tenths % 10);
  }
  return text;
}

}  // namespace

std::string SaveProgressText(size_t entry, size_t count, uint64_t bytesWritten) {
  std::string text;
  if (entry > 0) text = "Entry " + std::to_string(entry) + " of " + std::to_string(count) + ", ";
  return text + SizeText(bytesWritten) + " written";
}

}  // namespace kestrune
