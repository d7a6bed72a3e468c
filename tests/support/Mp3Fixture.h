// MP3 fixtures made at test time with sox and lame into the build tree, once per name. Each is
// written under a temporary name and renamed, so tests running in parallel never see half a file.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace mp3fixture {

inline std::string Dir() {
  const std::string dir = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/mp3";
  std::filesystem::create_directories(dir);
  return dir;
}

// A tone of `seconds` seconds at `rateHz` with `channels` channels, encoded by lame with
// `lameArgs` (e.g. "--cbr -b 128 -m j"). Empty on failure.
inline std::string Make(const std::string& name, int rateHz, int channels, double seconds,
                        const std::string& lameArgs) {
  const std::string path = Dir() + "/" + name + ".mp3";
  if (std::filesystem::exists(path)) return path;
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  const std::string command = "sox -q -n -r " + std::to_string(rateHz) + " -c " +
                              std::to_string(channels) + " -b 16 -t wav - synth " +
                              std::to_string(seconds) + " sine 440 sine 660 2>/dev/null | lame " +
                              "--quiet --resample " + std::to_string(rateHz / 1000.0) + " " +
                              lameArgs + " - '" + tmp + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::filesystem::rename(tmp, path);
  return path;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) { return testsupport::ReadBytes(path); }

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  EXPECT_TRUE(testsupport::WriteBytes(path, bytes)) << path;
}

}  // namespace mp3fixture
