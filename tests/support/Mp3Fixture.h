// MP3 fixtures made at test time with sox and lame into the build tree, once per name.
//
// A fixture is the same bytes however often it is made: sox dithers down to 16 bits with a
// random seed unless told to repeat itself (-R), and lame adds nothing random. It is encoded
// under a name of its own and published with link(), which never replaces a file: when two
// test processes make one fixture at once, the first to publish wins and the other keeps the
// published file, so a path, once it exists, never changes under a test that read it.
#pragma once

#include <unistd.h>

#include <cerrno>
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

// Encodes a tone of `seconds` seconds at `rateHz` with `channels` channels into `path`
// (replacing it), with lame's `lameArgs` (e.g. "--cbr -b 128 -m j"). False on failure.
inline bool Encode(const std::string& path, int rateHz, int channels, double seconds, const std::string& lameArgs) {
  const std::string command = "sox -R -q -n -r " + std::to_string(rateHz) + " -c " + std::to_string(channels) +
                              " -b 16 -t wav - synth " + std::to_string(seconds) +
                              " sine 440 sine 660 2>/dev/null | lame " + "--quiet --resample " +
                              std::to_string(rateHz / 1000.0) + " " + lameArgs + " - '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// The fixture `name`: made once per build tree, as Encode describes. Empty on failure.
inline std::string Make(const std::string& name, int rateHz, int channels, double seconds,
                        const std::string& lameArgs) {
  const std::string path = Dir() + "/" + name + ".mp3";
  if (std::filesystem::exists(path)) return path;
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  if (!Encode(tmp, rateHz, channels, seconds, lameArgs)) {
    std::remove(tmp.c_str());
    return {};
  }
  const bool published = ::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST;
  std::remove(tmp.c_str());
  return published ? path : std::string();
}

inline std::vector<uint8_t> ReadAll(const std::string& path) { return testsupport::ReadBytes(path); }

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  EXPECT_TRUE(testsupport::WriteBytes(path, bytes)) << path;
}

}  // namespace mp3fixture
