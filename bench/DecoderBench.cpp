// CPU time of our MPEG audio decoder against the mpg123 command-line program ("mpg123 -q -t",
// its fastest decoder, no output) on the same file, in the same run. Inputs: ten minutes of
// 128 kbit/s 44.1 kHz joint stereo made once with sox and lame in the build tree, and the
// 48 kHz 320 kbit/s worst case perf/MEANDR_PHASE0.mp3 of the shared test data.
// Counters: ours_s and mpg123_s (CPU seconds per decode of the whole file) and ratio
// (ours / mpg123; 1.0 or below means at least as fast).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/TenMinutesFixture.h"
#include "decoder/MpegAudioDecoder.h"

using namespace kestrune;

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ChildrenCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t DecodeWhole(const std::vector<uint8_t>& data) {
  MpegAudioDecoder* core = nullptr;
  if (CreateMpegAudioDecoder(&core) != 0) return 0;
  int16_t out[kMpegMaxFrameBytes / 2];
  size_t pos = 0;
  size_t samples = 0;
  for (;;) {
    if (pos < data.size()) {
      pos += core->Feed(data.data() + pos, data.size() - pos);
      if (pos == data.size()) core->SetEndOfInput();
    }
    size_t produced = 0;
    if (core->DecodeFrame(out, sizeof out, produced) == kMpegEnded) break;
    samples += produced / 2;
    benchmark::DoNotOptimize(out);
  }
  core->Release();
  return samples;
}

double RunMpg123(const std::string& path) {
  const double before = ChildrenCpuSeconds();
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("mpg123", "mpg123", "-q", "-t", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1.0;
  return ChildrenCpuSeconds() - before;
}

void DecodeAgainstMpg123(benchmark::State& state, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("input file could not be made");
    return;
  }
  if (!std::filesystem::exists(path)) {
    state.SkipWithError(("input file not found: " + path).c_str());
    return;
  }
  const std::vector<uint8_t> data = ReadFile(path);
  double ours = 0.0;
  double theirs = 0.0;
  size_t samples = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    samples = DecodeWhole(data);
    const double used = ThreadCpuSeconds() - start;
    ours += used;
    state.SetIterationTime(used);
    const double reference = RunMpg123(path);
    if (reference < 0) {
      state.SkipWithError("mpg123 -q -t failed");
      return;
    }
    theirs += reference;
  }
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["mpg123_s"] = theirs / n;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
  state.counters["samples"] = double(samples);
}

void BM_TenMinutes128kJointStereo(benchmark::State& state) {
  DecodeAgainstMpg123(state, TenMinutes());
}

void BM_MeanderPhase0_48k320k(benchmark::State& state) {
  DecodeAgainstMpg123(state,
                      KESTRUNE_SHARED_DATA "/testdata/mp3-conformance/perf/MEANDR_PHASE0.mp3");
}

BENCHMARK(BM_TenMinutes128kJointStereo)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanderPhase0_48k320k)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
