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

// A stretch of a fixture: `seconds` of a 440 Hz sine at `volume` (0: digital silence).
struct Stretch {
  double seconds;
  double volume;
};

// Encodes the stretches one after the other (each a sine of its own, starting at phase 0) into
// `path`, with lame's `lameArgs`. Without dither, so silence stays exactly 0. False on failure.
inline bool EncodeStretches(const std::string& path, int rateHz, int channels, const std::vector<Stretch>& stretches,
                            const std::string& lameArgs) {
  std::string command = "sox -R -q -D";
  for (const Stretch& s : stretches) {
    command += " '|sox -R -q -n -r " + std::to_string(rateHz) + " -c " + std::to_string(channels) + " -p synth " +
               std::to_string(s.seconds) + " sine 440 vol " + std::to_string(s.volume) + "'";
  }
  command += " -b 16 -t wav - 2>/dev/null | lame --quiet --resample " + std::to_string(rateHz / 1000.0) + " " +
             lameArgs + " - '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// Publishes what `encode` writes into the fixture `name`, once per build tree. Empty on failure.
template <typename EncodeInto>
std::string MakeOnce(const std::string& name, const EncodeInto& encode) {
  const std::string path = Dir() + "/" + name + ".mp3";
  if (std::filesystem::exists(path)) return path;
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  if (!encode(tmp)) {
    std::remove(tmp.c_str());
    return {};
  }
  const bool published = ::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST;
  std::remove(tmp.c_str());
  return published ? path : std::string();
}

// The fixture `name`: made once per build tree, as Encode describes. Empty on failure.
inline std::string Make(const std::string& name, int rateHz, int channels, double seconds,
                        const std::string& lameArgs) {
  return MakeOnce(name, [&](const std::string& tmp) { return Encode(tmp, rateHz, channels, seconds, lameArgs); });
}

// The fixture `name` of loud and silent stretches (EncodeStretches), made once. Empty on failure.
inline std::string MakeStretches(const std::string& name, int rateHz, int channels,
                                 const std::vector<Stretch>& stretches, const std::string& lameArgs) {
  return MakeOnce(name,
                  [&](const std::string& tmp) { return EncodeStretches(tmp, rateHz, channels, stretches, lameArgs); });
}

inline std::vector<uint8_t> ReadAll(const std::string& path) { return testsupport::ReadBytes(path); }

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  EXPECT_TRUE(testsupport::WriteBytes(path, bytes)) << path;
}

}  // namespace mp3fixture
