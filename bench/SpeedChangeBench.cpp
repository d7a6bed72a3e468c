// How soon a speed change is heard while playing: 128 kbit/s stereo MP3 through the whole
// player (block pipe, decode thread, speed stage, sound buffers) on the null sound device,
// which plays at the real-time rate. The speed steps through a fixed round of changes, 1.4 s
// apart. The played time (the recording's time heard) runs at the old speed until the first
// sound made at the new speed is heard, and at the new speed after it: a straight line is
// fitted to the played time over the 0.7 s before each change and over 0.6-1.4 s after it, and
// where the two lines meet is when the change was heard. Reports the mean and the longest
// time from the change to that moment, in milliseconds. The fixture is made once with sox and
// lame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/Mp3Player.h"

using namespace kestrune;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStageMs = 1400;
constexpr std::array kSpeeds{150, 200, 100, 200, 75, 125, 100, 150, 50, 100};

std::vector<uint8_t> Fixture() {
  const std::string dir = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/mp3";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/bench_speed_change_60s.mp3";
  if (!std::filesystem::exists(path)) {
    const std::string command =
        "sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 60 pinknoise mix sine 110-3520 vol 0.3 2>/dev/null | "
        "lame --quiet --cbr -b 128 -m j - '" +
        path + ".tmp' && mv '" + path + ".tmp' '" + path + "'";
    if (std::system(command.c_str()) != 0) return {};
  }
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Sample {
  double ms = 0;      // since the round began
  double played = 0;  // the played time then
};

struct Line {
  double slope = 0;
  double offset = 0;
};

// Least squares over the samples in [from, to).
Line Fit(const std::vector<Sample>& samples, double from, double to) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Sample& s : samples) {
    if (s.ms < from || s.ms >= to) continue;
    n += 1;
    sx += s.ms;
    sy += s.played;
    sxx += s.ms * s.ms;
    sxy += s.ms * s.played;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return {slope, (sy - slope * sx) / n};
}

void BM_SpeedChangeHeard(benchmark::State& state) {
  if (std::getenv("KESTRUNE_SOUND") == nullptr) setenv("KESTRUNE_SOUND", "null", 1);
  const auto mp3 = Fixture();
  if (mp3.empty()) {
    state.SkipWithError("sox or lame missing");
    return;
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    IMp3Player3* player = CreateMp3Player();
    if (player == nullptr || !player->StartThread(15) || !player->Start(-1)) {
      state.SkipWithError("no player");
      return;
    }
    std::thread producer([&] {
      for (size_t at = 0; at < mp3.size(); at += 1100) {
        if (!player->Write(mp3.data() + at, static_cast<uint32_t>(std::min<size_t>(1100, mp3.size() - at)))) return;
      }
      player->Finish();
    });
    // Playing steadily before the first change.
    while (player->GetPlayedTime() < 1000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto begin = Clock::now();
    const auto sinceBegin = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); };
    // The played time is stored when the decode loop runs; each new value is taken with the
    // time it first shows, so that the steps of its updates do not lag the lines.
    std::vector<Sample> samples;
    uint32_t last = 0;
    for (size_t stage = 0; stage <= kSpeeds.size(); ++stage) {
      const double changeAt = double(stage) * kStageMs + kStageMs;
      while (sinceBegin() < changeAt) {
        if (const uint32_t played = player->GetPlayedTime(); played != last) {
          last = played;
          samples.push_back({sinceBegin(), double(played)});
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      if (stage < kSpeeds.size()) player->SetSpeed(kSpeeds[stage]);
    }
    player->Stop();
    producer.join();
    player->StopThread();
    player->Release();
    for (size_t stage = 1; stage <= kSpeeds.size(); ++stage) {
      const double changeAt = double(stage) * kStageMs;
      const Line before = Fit(samples, changeAt - 700, changeAt);
      const Line after = Fit(samples, changeAt + 600, changeAt + kStageMs);
      latencies.push_back((before.offset - after.offset) / (after.slope - before.slope) - changeAt);
    }
  }
  double sum = 0;
  for (double l : latencies) sum += l;
  state.counters["mean_ms"] = sum / double(latencies.size());
  state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
}

BENCHMARK(BM_SpeedChangeHeard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
