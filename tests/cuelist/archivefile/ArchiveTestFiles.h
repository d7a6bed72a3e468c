// Small helpers shared by the archive file tests: byte patterns standing in for MP3 data, whole
// files as byte vectors, and a start time in ticks.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/AbsoluteTime.h"
#include "foundation/RelativeTime.h"

namespace ap3test {

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
  return bytes;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh directory per test process under the build tree.
inline std::string TempDir() {
  const std::string dir = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/ap3-" +
                          std::to_string(getpid());
  std::filesystem::create_directories(dir);
  return dir;
}

// 2025-01-DAY HOUR:05:09, standard time, in the packed form.
inline uint64_t PackedTime(int day, int hour) {
  return (((((uint64_t(2025) * 256 + 1) * 256 + uint64_t(day)) * 256 + uint64_t(hour)) * 256 + 5) *
              256 +
          9) *
         256;
}

inline int64_t TicksOf(uint64_t packed) {
  AbsoluteTime t;
  (void)t.SetPacked(packed);
  return t.GetTicks();
}

// What a segment start of `ticks` reads as in the packed form, with this machine's zone rules.
inline uint64_t PackedOfTicks(int64_t ticks) {
  RelativeTime t;
  (void)t.SetTicks(ticks);
  return t.GetPacked();
}

}  // namespace ap3test
