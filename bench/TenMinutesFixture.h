// Ten minutes of 128 kbit/s 44.1 kHz joint stereo (pink noise under a sweeping tone with a
// tremolo: every band busy, the level moving), made once with sox and lame in the build tree.
// Benchmarks that need plain MP3 audio of a known length share it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// The file's path; "" when sox or lame are missing. KESTRUNE_BENCH_DIR is the build tree.
inline std::string TenMinutes() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KESTRUNE_BENCH_DIR) / "bench-fixtures";
  const fs::path mp3 = dir / "ten_minutes_128k_joint.mp3";
  if (fs::exists(mp3)) return mp3.string();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path wav = dir / "ten_minutes.tmp.wav";
  const fs::path tmp = dir / "ten_minutes.tmp.mp3";
  const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav.string() +
                           "' synth 600 pinknoise mix sine 110-3520 tremolo 5 40 vol 0.5 >/dev/null 2>&1 && "
                           "lame --quiet -t --cbr -b 128 -m j '" +
                           wav.string() + "' '" + tmp.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) return "";
  fs::remove(wav, ec);
  fs::rename(tmp, mp3, ec);
  return ec ? "" : mp3.string();
}
