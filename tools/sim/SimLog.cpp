/*
 * Formats each line into a fixed 1024-byte buffer, cutting longer text short, appends the newline
 * and writes it in one locked write, so lines from concurrent threads never interleave.
 */
#include "tools/sim/SimLog.h"

#include <cstdio>
#include <mutex>

namespace kestrune {

namespace {
std::mutex gLogMutex;
}

void SimLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0) return;
  size_t length = static_cast<size_t>(n) < sizeof line - 1 ? static_cast<size_t>(n) : sizeof line - 2;
  line[length++] = '\n';
  std::lock_guard lock(gLogMutex);
  std::fwrite(line, 1, length, stderr);
  std::fflush(stderr);
}

}  // namespace kestrune
