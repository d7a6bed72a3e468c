// Test support: points ALSA's "default" device at the `file` plugin over `null`, so that what
// the player hands to ALSA lands in a file the test can compare, one file per rate and channel
// count (a file's time stamp is too coarse to tell which of two opens came last). Must be set
// up before the first ALSA open of the process; every open truncates the file of its format.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace audiotest {

class AlsaCapture {
 public:
  static const AlsaCapture& Instance() {
    static const AlsaCapture capture;
    return capture;
  }

  ~AlsaCapture() {
    std::error_code ignored;
    std::filesystem::remove_all(file_.parent_path(), ignored);
  }

  // What the last open for this format received.
  std::vector<int16_t> SamplesOf(unsigned rate, unsigned channels) const {
    return Read(file_.parent_path() /
                ("played-" + std::to_string(rate) + "-" + std::to_string(channels) + ".raw"));
  }

 private:
  static std::vector<int16_t> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
  }

  AlsaCapture() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kestrune-alsa-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "alsa");
    file_ = dir / "played-%r-%c.raw";
    std::ofstream(dir / "alsa" / "asoundrc")
        << "pcm.!default { type file slave.pcm \"null\" file \"" << file_.string()
        << "\" format \"raw\" }\n";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }

  std::filesystem::path file_;
};

// What the sound device received against our decoder's output of the same bytes: the same
// number of samples, the first 20 ms worth of sample values faded in (never louder than
// decoded, as the player fades in only the first buffer after the device opens), and every
// sample after them exactly as decoded.
inline ::testing::AssertionResult HeardAsDecoded(const std::vector<int16_t>& played,
                                                 const std::vector<int16_t>& reference, unsigned rate) {
  if (played.size() != reference.size()) {
    return ::testing::AssertionFailure() << "played " << played.size() << " samples, decoded " << reference.size();
  }
  const size_t faded = std::min<size_t>(rate / 50, reference.size());
  for (size_t i = 0; i < played.size(); ++i) {
    if (i < faded ? std::abs(int(played[i])) > std::abs(int(reference[i])) : played[i] != reference[i]) {
      return ::testing::AssertionFailure()
             << "sample " << i << " of " << played.size() << " is " << played[i] << ", decoded " << reference[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// Sets KESTRUNE_SOUND for one scope.
class ScopedSound {
 public:
  explicit ScopedSound(const char* value) {
    if (const char* old = std::getenv("KESTRUNE_SOUND")) old_ = old, hadOld_ = true;
    if (value != nullptr) {
      ::setenv("KESTRUNE_SOUND", value, 1);
    } else {
      ::unsetenv("KESTRUNE_SOUND");
    }
  }
  ~ScopedSound() {
    if (hadOld_) {
      ::setenv("KESTRUNE_SOUND", old_.c_str(), 1);
    } else {
      ::unsetenv("KESTRUNE_SOUND");
    }
  }
  ScopedSound(const ScopedSound&) = delete;
  ScopedSound& operator=(const ScopedSound&) = delete;

 private:
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace audiotest
