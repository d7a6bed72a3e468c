// Saving the cue list through the real document: kestrune-logger-sim on loopback, the RPC
// client, the client queue, the headless window loop, the play/save machine and the file
// writer. Wall time from Save to the machine idle again with the file closed:
// - one entry of one hour of 128 kbit/s audio (57.6 MB) into an .ap3 file;
// - 100 entries of 2 s each (one request round trip per entry): the time per entry.
// The hour-long segment is made once (sox and lame, ten seconds repeated) under the build tree.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cuelist/PlaySave.h"
#include "foundation/MemorySettings.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/KestruneRPCCli.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/DateRange.h"
#include "session/HeadlessHost.h"
#include "session/HeadlessMainLoop.h"
#include "session/OpenArchiveDlgModel.h"
#include "tests/support/ChildProcess.h"

using namespace kestrune;

namespace {

constexpr uint32_t kIdleMs = 30'000;
namespace fs = std::filesystem;

// "Studio" with one segment of an hour (Dec 1, 2026, 00:00) and one of ten minutes (01:00).
std::string MakeArchives() {
  const fs::path dir = fs::path(KESTRUNE_BINARY_DIR) / "testfiles" / "save-bench";
  const fs::path hour = dir / "archives" / "Studio" / "2026-12-01_00-00-00.mp3";
  const fs::path minutes = dir / "archives" / "Studio" / "2026-12-01_01-00-00.mp3";
  if (fs::exists(hour) && fs::exists(minutes)) return dir.string();
  fs::create_directories(hour.parent_path());
  const fs::path piece = dir / "ten-seconds.mp3";
  // -t: no Xing/Info frame, so that copies put one after another stay one plain CBR stream.
  const std::string command = "sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 10 sine 440 sine 660 2>/dev/null | "
                              "lame --quiet -t --cbr -b 128 - '" + piece.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(piece, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (const auto& [path, copies] : {std::pair{hour, 360}, std::pair{minutes, 60}}) {
    std::ofstream out(path.string() + ".tmp", std::ios::binary);
    for (int i = 0; i < copies; ++i) out << bytes;
    out.close();
    fs::rename(path.string() + ".tmp", path);
  }
  std::ofstream(dir / "users.txt") << "operator:secret\n";
  return dir.string();
}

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

  // Connects to the simulator and reads December 1 of "Studio"; false when that failed.
  bool Open(const std::string& server) {
    host.AnswerOpenArchive([](OpenArchiveDlgModel& model) {
      (void)model.SelectArchive("Studio");
      (void)model.ChooseRange(kDateRangeSelected);
      (void)model.SetFirstDate({2026, 12, 1});
      (void)model.SetLastDate({2026, 12, 1});
      return true;
    });
    if (!doc.ConnectWithParameters(server, "operator", "secret")) return false;
    return loop.RunUntil([&] { return host.GetStatusText().rfind("Ready", 0) == 0; }, kIdleMs) &&
           doc.GetSegmentCount() == 2;
  }

  bool Save(const std::string& path) {
    if (!doc.SaveCueListTo(path)) return false;
    return loop.RunUntil([&] { return !doc.HasWriter() && doc.GetMachineState() == PlaySave::IDLE; }, kIdleMs) &&
           host.Count(HostCall::kBox) == 0;
  }

  MemorySettings settings;
  ClientDispatcher dispatcher;
  KestruneRPCCli client{dispatcher};
  Client2MsgQueue queue{0, Client2MsgQueue::kNoLimit};
  HeadlessMainLoop loop{queue};
  HeadlessHost host{loop};
  CKestrunePlay5Doc doc{host, dispatcher, client};
};

// Runs `body` with a document connected to a fresh simulator; an error skips the benchmark.
template <typename Body>
void WithSession(benchmark::State& state, Body body) {
  const std::string dir = MakeArchives();
  if (dir.empty()) {
    state.SkipWithError("sox or lame failed");
    return;
  }
  testsupport::ChildProcess sim({KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim", "--listen", "127.0.0.1:0",
                                 "--archives", dir + "/archives", "--users", dir + "/users.txt"});
  const std::optional<std::string> line = sim.WaitForLine("listening on 127.0.0.1:");
  if (!line) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Session s;
  if (!s.Open("127.0.0.1:" + line->substr(line->rfind(':') + 1))) {
    state.SkipWithError("no index");
    return;
  }
  body(s, dir);
}

uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

void BM_SaveOneHour(benchmark::State& state) {
  WithSession(state, [&](Session& s, const std::string& dir) {
    s.doc.GetCueList().Add(s.doc.GetEntry(0)->MakeSubEntry(0, CLoggerSegmentEntry::kToEnd));
    const std::string path = dir + "/hour.ap3";
    for (auto _ : state) {
      if (!s.Save(path)) {
        state.SkipWithError("the save failed");
        break;
      }
    }
    state.counters["file_MB"] = double(FileSize(path)) / 1e6;
    state.counters["bytes/s"] =
        benchmark::Counter(double(FileSize(path)) * double(state.iterations()), benchmark::Counter::kIsRate);
    fs::remove(path);
  });
}
BENCHMARK(BM_SaveOneHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SaveHundredShortEntries(benchmark::State& state) {
  WithSession(state, [&](Session& s, const std::string& dir) {
    for (uint32_t i = 0; i < 100; ++i) {
      s.doc.GetCueList().Add(s.doc.GetEntry(1)->MakeSubEntry(i * 5000, 2000));
    }
    const std::string path = dir + "/hundred.ap3";
    for (auto _ : state) {
      if (!s.Save(path)) {
        state.SkipWithError("the save failed");
        break;
      }
    }
    // Seconds per entry over the whole run (the benchmark divides by the real time).
    state.counters["s/entry"] = benchmark::Counter(100.0 * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fs::remove(path);
  });
}
BENCHMARK(BM_SaveHundredShortEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
