// Opening and listing an archive audio file of 10,000 segments (what the player does when a
// local file is opened, and what kestrune-cli ap3 list does), and writing one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "archivefile/CKestruneFileWriter.h"
#include "foundation/AbsoluteTime.h"
#include "segments/CLoggerSegment.h"

using namespace kestrune;

namespace {

// Ten thousand segments, each the same run of filler bytes, make up the archive both benchmarks
// use.
constexpr int kSegments = 10000;
constexpr uint32_t kSegmentBytes = 417 * 4;  // four frames at 128 kbit/s, 44.1 kHz

// The process id in the file name keeps concurrent benchmark runs from writing the same file.
std::string BenchPath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrune-bench-" + std::to_string(getpid()) +
         ".ap3";
}

bool WriteArchive(const std::string& path) {
  AbsoluteTime start;
  if (!start.SetPacked(0x07E9'01'0F'00'00'00'00ull)) return false;  // 2025-01-15 00:00:00
  const std::vector<uint8_t> data(kSegmentBytes, 0x55);
  const Mp3StreamFormat format{128, 44100, 1};
  CKestruneFileWriter writer;
  if (!writer.Open(path, "logger.example:9020")) return false;
  for (int i = 0; i < kSegments; ++i) {
    // Each segment starts 600,000,000 ticks after the one before it.
    const int64_t ticks = start.GetTicks() + int64_t(i) * 60 * 10000000;
    // The flag passed last is set for segments 0, 7, 14 and so on.
    const CLoggerSegment segment(ticks, format.GetMsForBytes(kSegmentBytes), i % 7 == 0);
    CLoggerSegmentEntry entry(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr);
    entry.SetNotes("segment " + std::to_string(i));
    writer.BeginSegment(entry, AudioSegmentInfo{ticks, format, format.GetGroupBytes()});
    if (!writer.Write(data.data(), kSegmentBytes)) return false;
  }
  return writer.Close();
}

void BM_OpenAndList10000(benchmark::State& state) {
  const std::string path = BenchPath();
  if (!WriteArchive(path)) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  // Each iteration opens the archive afresh and formats one tab-separated line per segment, so the
  // timing covers reading the index as well as every per-segment getter.
  for (auto _ : state) {
    CKestruneFileReader reader;
    if (!reader.Open(path)) {
      state.SkipWithError("cannot open the archive");
      break;
    }
    std::string listing;
    char line[512];
    for (int i = 0; i < reader.GetCount(); ++i) {
      const CFileSegment& s = *reader.GetSegment(i);
      char start[32];
      (void)s.GetStartTime().Format("%x", start, sizeof start);
      const int n = std::snprintf(line, sizeof line, "%d\t%s\t%u\t%u\t%u\t%u\t%u\t%u\t%d\t%s\n", i,
                                  start, s.GetDuration(), s.GetDataOffset(), s.GetDataLength(),
                                  unsigned(s.GetFormat().bitrateCode),
                                  unsigned(s.GetFormat().sampleRate),
                                  unsigned(s.GetFormat().formatByte), s.IsSkim() ? 1 : 0,
                                  s.GetNotes().c_str());
      listing.append(line, size_t(n));
    }
    // Keeps the compiler from discarding the listing as unused, which would skip the formatting
    // being timed.
    benchmark::DoNotOptimize(listing);
  }
  std::remove(path.c_str());
  // Items processed count segments listed, 10,000 per iteration, so the report gives segments per
  // second.
  state.SetItemsProcessed(int64_t(state.iterations()) * kSegments);
}
BENCHMARK(BM_OpenAndList10000)->Unit(benchmark::kMillisecond);

void BM_Write10000(benchmark::State& state) {
  const std::string path = BenchPath();
  for (auto _ : state) {
    // Each iteration rewrites the whole archive at the same path; the file is removed only once,
    // after the loop.
    if (!WriteArchive(path)) {
      state.SkipWithError("cannot write the archive");
      break;
    }
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_Write10000)->Unit(benchmark::kMillisecond);

}  // namespace
