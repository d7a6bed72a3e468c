// The archive session: an index of 100,000 items from kestrune-logger-sim on loopback through
// the RPC client, the client queue, the headless window loop, the document and its filter, to
// the "Ready" text (wall time from the archive's attach request); the heap the document holds
// for 100,000 segments with their whole-segment entries; the filter test alone; and, over
// 100,000 rows, the moment of a link found in them and what the media controls report, with a
// link read and checked on its own.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MemorySettings.h"
#include "foundation/RelativeTime.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/KestruneRPCCli.h"
#include "segments/CLoggerSegment.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/DateRange.h"
#include "session/GoToMoment.h"
#include "session/HeadlessHost.h"
#include "session/HeadlessMainLoop.h"
#include "session/MediaControlsModel.h"
#include "session/MomentLink.h"
#include "session/OpenArchiveDlgModel.h"
#include "tests/support/ChildProcess.h"

using namespace kestrune;

namespace {

constexpr uint32_t kItems = 100'000;
constexpr uint32_t kIdleMs = 30'000;

// The document with a headless window side and nothing recorded by the host.
struct Session {
  Session() {
    SetAppSettings(&settings);
    loop.Link(dispatcher);
    host.SetRecordLimit(0);
    doc.SetClientQueue(&queue);
    loop.SetDocument(&doc, [this](int code, intptr_t argument) { doc.OnDocEvent(code, argument); });
    (void)doc.OnNewDocument();
    doc.OnDocEvent(CKestrunePlay5Doc::kEventStartup, 0);
  }
  ~Session() {
    loop.SetDocument(nullptr, {});
    doc.OnCloseDocument();
    loop.Unlink();
    SetAppSettings(nullptr);
  }

  MemorySettings settings;
  ClientDispatcher dispatcher;
  KestruneRPCCli client{dispatcher};
  Client2MsgQueue queue{0, Client2MsgQueue::kNoLimit};
  HeadlessMainLoop loop{queue};
  HeadlessHost host{loop};
  CKestrunePlay5Doc doc{host, dispatcher, client};
};

void BM_IndexToReady(benchmark::State& state) {
  testsupport::ChildProcess sim({KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim", "--listen", "127.0.0.1:0",
                                 "--synthetic-archive", "Big:" + std::to_string(kItems)});
  const std::optional<std::string> line = sim.WaitForLine("listening on 127.0.0.1:");
  if (!line) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const std::string server = "127.0.0.1:" + line->substr(line->rfind(':') + 1);
  Session s;
  // Connect once; the dialog after the archive list is cancelled, each iteration then opens
  // the archive for the past year (the synthetic segments span 70 days up to now).
  (void)s.doc.ConnectWithParameters(server, "demo", "demo");
  (void)s.loop.RunUntil([&] { return s.host.Count(HostCall::kOpenArchiveDialog) > 0 || !s.doc.GetArchives().empty(); },
                        kIdleMs);
  (void)s.loop.RunPending();
  OpenArchiveChoice choice;
  choice.archive = "Big";
  choice.rangeCode = 6;
  if (!ComputeRange(6, choice.rangeStart, choice.rangeEnd)) state.SkipWithError("no range");
  const std::string ready = "Ready (" + std::to_string(kItems) + " of " + std::to_string(kItems) + " segments)";
  for (auto _ : state) {
    s.host.SetStatusText("");
    s.doc.OpenArchiveWith(choice);
    if (!s.loop.RunUntil([&] { return s.host.GetStatusText() == ready; }, kIdleMs)) {
      state.SkipWithError(("no index: " + s.host.GetStatusText()).c_str());
      break;
    }
  }
  state.counters["items"] = kItems;
  state.counters["items/s"] = benchmark::Counter(double(kItems) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexToReady)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The heap the document holds for its segments and whole-segment entries, per segment.
void BM_DocumentMemory(benchmark::State& state) {
  Session s;
  RelativeTime base;
  (void)base.SetTimeT(std::time(nullptr) - 70 * 86400);
  const int64_t baseTicks = base.GetTicks();
  double perSegment = 0;
  for (auto _ : state) {
    (void)s.doc.ArchiveIndexBegin(0, "OK");
    const size_t before = HeapInUse();
    for (uint32_t i = 0; i < kItems; ++i) {
      (void)s.doc.ArchiveIndexItem(new CLoggerSegment(baseTicks + int64_t(i) * 60 * 10'000'000, 60'000, i % 7 == 3));
    }
    const size_t after = HeapInUse();
    perSegment = double(after - before) / kItems;
    state.PauseTiming();
    s.doc.DeleteContents();
    state.ResumeTiming();
  }
  state.counters["bytes/segment"] = perSegment;
  state.counters["segments"] = kItems;
}
BENCHMARK(BM_DocumentMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterAccept(benchmark::State& state) {
  IndexFilter filter;
  filter.SetFilter(62, 36000, 39600);
  RelativeTime start;
  (void)start.SetTimeT(std::time(nullptr));
  uint32_t kept = 0;
  for (auto _ : state) {
    kept += filter.Accept(start, 1'800'000) ? 1 : 0;
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_FilterAccept);

// 100,000 one-minute rows, the last one selected.
void FillRows(Session& s) {
  RelativeTime base;
  (void)base.SetTimeT(std::time(nullptr) - 70 * 86400);
  (void)s.doc.ArchiveIndexBegin(0, "OK");
  for (uint32_t i = 0; i < kItems; ++i) {
    (void)s.doc.ArchiveIndexItem(new CLoggerSegment(base.GetTicks() + int64_t(i) * 60 * 10'000'000, 60'000, false));
  }
  s.doc.SelectSegmentEntry(s.doc.GetEntry(kItems - 1));
}

// The row of a moment in the last row (a link's, a connection file's; Go to date and time).
void BM_FindMomentLastOf100k(benchmark::State& state) {
  Session s;
  FillRows(s);
  const int64_t moment = s.doc.GetEntry(kItems - 1)->GetStartTime().GetTimeT() * 1000 + 30'250;
  for (auto _ : state) benchmark::DoNotOptimize(FindMomentMs(s.doc, moment));
}
BENCHMARK(BM_FindMomentLastOf100k)->Unit(benchmark::kMillisecond);

// One look of the media controls (they look five times a second).
void BM_MediaSnapshot100k(benchmark::State& state) {
  Session s;
  FillRows(s);
  MediaControlsModel model(s.doc);
  MediaControlsModel::View view;
  view.showsEntry = true;
  for (auto _ : state) benchmark::DoNotOptimize(model.Snapshot(view));
}
BENCHMARK(BM_MediaSnapshot100k)->Unit(benchmark::kMillisecond);

void BM_ParseMomentLink(benchmark::State& state) {
  const std::string link = MomentLink{"logger.example:9020", "Studio A", int64_t(std::time(nullptr)) * 1000}.Format();
  for (auto _ : state) benchmark::DoNotOptimize(MomentLink::Parse(link));
}
BENCHMARK(BM_ParseMomentLink);

}  // namespace

BENCHMARK_MAIN();
