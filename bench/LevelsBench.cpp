// The level envelope of one hour of 128 kbit/s 44.1 kHz joint stereo from a local archive audio
// file: what the player measures on its worker when such an entry is shown (peaks only), and
// what kestrune-cli levels measures (peaks and RMS). The time is the CPU time of the measuring
// thread (one core); the worker's row is the time from the request to the last step taken.
// Input: the ten-minute fixture six times over in one segment, made once in the build tree.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "archivefile/CKestruneFileWriter.h"
#include "audio/ArchiveLevelWorker.h"
#include "audio/LevelScan.h"
#include "bench/TenMinutesFixture.h"
#include "foundation/AbsoluteTime.h"
#include "segments/CLoggerSegment.h"
#include "segments/LevelEnvelope.h"

using namespace kestrune;

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One segment of an hour; "" when the fixture cannot be made.
std::string HourArchive() {
  namespace fs = std::filesystem;
  const fs::path path = fs::path(KESTRUNE_BENCH_DIR) / "bench-fixtures" / "one_hour_128k_joint.ap3";
  if (fs::exists(path)) return path.string();
  const std::string ten = TenMinutes();
  if (ten.empty()) return "";
  std::ifstream in(ten, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Mp3StreamFormat format{128, 44100, 1};
  AbsoluteTime when;
  if (!when.SetPacked(0x07DC'07'12'0E'00'00'00ull)) return "";  // 2012-07-18 14:00:00
  const int64_t start = when.GetTicks();
  const CLoggerSegment segment(start, format.GetMsForBytes(6 * bytes.size()), false);
  const CLoggerSegmentEntry entry(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr);
  const fs::path tmp = path.string() + ".tmp";
  CKestruneFileWriter writer;
  if (!writer.Open(tmp.string(), "bench")) return "";
  writer.BeginSegment(entry, AudioSegmentInfo{start, format, format.GetGroupBytes()});
  for (int i = 0; i < 6; ++i) {
    if (!writer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()))) return "";
  }
  if (!writer.Close()) return "";
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return ec ? "" : path.string();
}

void Scan(benchmark::State& state, bool withRms) {
  const std::string path = HourArchive();
  if (path.empty()) {
    state.SkipWithError("the hour could not be made (sox, lame)");
    return;
  }
  size_t steps = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    CKestruneFileReader reader;
    if (!reader.Open(path)) {
      state.SkipWithError(reader.ErrorString().c_str());
      return;
    }
    steps = 0;
    StepLevelMeter meter(0, reader.GetSegment(0)->GetDuration(), LevelEnvelope::kStepMs, withRms,
                         [&steps](const StepLevel&) { ++steps; });
    if (const Result<> scanned = ScanArchiveLevels(reader, 0, 0, meter); !scanned) {
      state.SkipWithError(scanned.Reason().c_str());
      return;
    }
    state.SetIterationTime(ThreadCpuSeconds() - start);
  }
  state.counters["steps"] = double(steps);
}

void BM_EnvelopeOfOneHour(benchmark::State& state) { Scan(state, false); }
void BM_LevelsWithRmsOfOneHour(benchmark::State& state) { Scan(state, true); }

// The worker as the session uses it: request, then take the steps until the hour is known.
void BM_WorkerEnvelopeOfOneHour(benchmark::State& state) {
  const std::string path = HourArchive();
  if (path.empty()) {
    state.SkipWithError("the hour could not be made (sox, lame)");
    return;
  }
  CKestruneFileReader reader;
  if (!reader.Open(path)) {
    state.SkipWithError(reader.ErrorString().c_str());
    return;
  }
  const uint32_t duration = reader.GetSegment(0)->GetDuration();
  uint64_t id = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    LevelEnvelope envelope(duration);
    ArchiveLevelWorker worker;
    worker.Request({++id, path, 0, 0, duration});
    while (worker.IsBusyWith(id)) {
      for (const LevelSteps& run : worker.TakeSteps()) envelope.SetPeaks(run.firstStep, run.peaks);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const LevelSteps& run : worker.TakeSteps()) envelope.SetPeaks(run.firstStep, run.peaks);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!envelope.IsComplete()) {
      state.SkipWithError("the envelope is not complete");
      return;
    }
  }
}

BENCHMARK(BM_EnvelopeOfOneHour)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelsWithRmsOfOneHour)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerEnvelopeOfOneHour)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
