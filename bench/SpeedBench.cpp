// The CPU that the speed stage adds while playing: ten minutes of 44.1 kHz stereo PCM (a swept
// tone over noise, with pauses) through PlaybackShaper in the decode thread's chunks, at 1.0x
// (untouched), 1.5x and 2.0x, and at 1.0x with silence skipping. "core_percent" is the CPU time
// over the time the output takes to play (600 s / speed): the share of one core the stage
// takes while playing.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/PlaybackShaper.h"
#include "audio/SoundActivity.h"

using namespace kestrune;

namespace {

constexpr unsigned kRate = 44100;
constexpr uint32_t kChunk = 4608;
constexpr double kSeconds = 600;

const std::vector<int16_t>& TenMinutes() {
  static const std::vector<int16_t> pcm = [] {
    std::vector<int16_t> samples(size_t(kSeconds * kRate) * 2);
    uint32_t noise = 12345;
    double phase = 0;
    for (size_t f = 0; f < samples.size() / 2; ++f) {
      const double t = double(f) / kRate;
      // Five seconds of sound, then two of near silence.
      const bool pause = std::fmod(t, 7.0) >= 5.0;
      phase += 2 * std::numbers::pi * (200 + 1800 * std::fmod(t, 5.0) / 5.0) / kRate;
      noise = noise * 1103515245U + 12345U;
      const double value = pause ? 0.0 : 9000 * std::sin(phase) + double(int32_t(noise >> 16) % 3000);
      samples[2 * f] = samples[2 * f + 1] = static_cast<int16_t>(value);
    }
    return samples;
  }();
  return pcm;
}

void BM_SpeedStage(benchmark::State& state) {
  const int speed = static_cast<int>(state.range(0));
  const bool skip = state.range(1) != 0;
  const std::vector<int16_t>& pcm = TenMinutes();
  size_t outFrames = 0;
  double cpuSeconds = 0;
  const auto cpuNow = [] {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  };
  for (auto _ : state) {
    const double began = cpuNow();
    PlaybackShaper shaper;
    shaper.Begin(kRate, 2);
    shaper.Configure(speed, skip ? SilenceThresholdMagnitude(kDefaultSilenceThresholdDb) : 0, kDefaultSilenceMinGapMs);
    outFrames = 0;
    for (size_t at = 0; at < pcm.size() / 2; at += kChunk) {
      outFrames += shaper.Process(pcm.data() + at * 2, kChunk).size() / 2;
    }
    outFrames += shaper.Flush().size() / 2;
    benchmark::DoNotOptimize(outFrames);
    cpuSeconds = cpuNow() - began;
  }
  state.counters["output_s"] = double(outFrames) / kRate;
  // CPU seconds per iteration over the seconds the output plays.
  state.counters["core_percent"] = 100.0 * cpuSeconds / (double(outFrames) / kRate);
}

BENCHMARK(BM_SpeedStage)
    ->Args({100, 0})
    ->Args({150, 0})
    ->Args({200, 0})
    ->Args({100, 1})
    ->ArgNames({"speed", "skip"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);

}  // namespace
