// The player's windows, offscreen: an index of 100,000 items from kestrune-logger-sim on
// loopback through the real player (Qt main loop, host, document) to the rows painted in the
// segment list (wall time from the archive's attach request, the list's 100 ms rebuild delay
// included, with the window thread's longest time away from its loop meanwhile); and the
// segment list's model reset over 100,000 rows alone, with and without the paint of the
// visible rows. And Space on a selected row of an archive with audio: the time to
// the audio request on its way to the server, and to the server's answer playing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cuelist/PlaySave.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/DateRange.h"
#include "session/OpenArchiveDlgModel.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Mp3Fixture.h"
#include "ui/CKestrunePlay5View.h"
#include "ui/CMainFrame.h"
#include "ui/CMyEditView.h"
#include "ui/PlayerWindows.h"
#include "ui/SegmentTableModel.h"

using namespace kestrune;

namespace {

constexpr int kItems = 100'000;
constexpr int kWaitMs = 30'000;

// Runs the event loop as the program does until the segment list was rebuilt with `rows` rows.
// (QTest::qWaitFor sleeps 10 ms between its turns, which would hold back the network thread
// whenever the reply queue is full and measure the sleeps instead of the player.)
bool WaitForRows(CKestrunePlay5View* view, int rows) {
  if (view->Table()->model()->rowCount() == rows) return true;
  QEventLoop loop;
  bool done = false;
  QObject::connect(view, &CKestrunePlay5View::rebuilt, &loop, [&](int count) {
    if (count != rows) return;
    done = true;
    loop.quit();
  });
  QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done;
}

struct Player {
  explicit Player(const std::string& apcf) {
    home = std::filesystem::temp_directory_path() / ("player-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    windows = std::make_unique<PlayerWindows>(home.string());
    const std::vector<std::string> args{apcf};
    ok = windows->Init(args);
    if (!ok) return;
    windows->Show(false);
    ok = WaitForRows(windows->Frame()->SegmentList(), kItems);
  }
  ~Player() {
    windows.reset();
    std::filesystem::remove_all(home);
  }
  QTableView* Table() const { return windows->Frame()->SegmentList()->Table(); }

  std::filesystem::path home;
  std::unique_ptr<PlayerWindows> windows;
  bool ok = false;
};

std::string Server(testsupport::ChildProcess& sim) {
  const std::optional<std::string> line = sim.WaitForLine("listening on 127.0.0.1:");
  return line ? "127.0.0.1:" + line->substr(line->rfind(':') + 1) : std::string();
}

// A connection-state file for the archive `archive` ("Big", the synthetic one, over the past
// year by default).
std::string ConnectionFile(const std::string& server, const std::string& archive = "Big",
                           const std::string& range = "--range 6") {
  const std::string apcf = (std::filesystem::temp_directory_path() / "player-bench.apcf").string();
  const std::string command = std::string("XDG_CONFIG_HOME=/nonexistent-player-bench ") + KESTRUNE_BINARY_DIR +
                              "/tools/kestrune-cli index --server " + server + " --user demo --password demo --archive " +
                              archive + " " + range + " --timeout 60 --save-state " + apcf + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? apcf : std::string();
}

void BM_IndexToRowsPainted(benchmark::State& state) {
  testsupport::ChildProcess sim({KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim", "--listen", "127.0.0.1:0",
                                 "--synthetic-archive", "Big:" + std::to_string(kItems)});
  const std::string server = Server(sim);
  const std::string apcf = server.empty() ? std::string() : ConnectionFile(server);
  if (apcf.empty()) {
    state.SkipWithError("the simulator or kestrune-cli failed");
    return;
  }
  Player player(apcf);
  if (!player.ok) {
    state.SkipWithError("the first index did not arrive");
    return;
  }
  CKestrunePlay5Doc* doc = player.windows->Document();
  OpenArchiveChoice choice;
  choice.archive = "Big";
  choice.rangeCode = 6;
  if (!ComputeRange(6, choice.rangeStart, choice.rangeEnd)) state.SkipWithError("no range");
  // The window thread's longest time away from its loop while the index arrives: a timer that
  // asks to run every millisecond notes the widest gap between its runs.
  QTimer tick;
  QElapsedTimer sinceTick;
  qint64 longestGapMs = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, sinceTick.restart());
  });
  tick.setTimerType(Qt::PreciseTimer);
  for (auto _ : state) {
    doc->OpenArchiveWith(choice);
    sinceTick.start();
    tick.start(1);
    const bool rows = WaitForRows(player.windows->Frame()->SegmentList(), kItems);
    tick.stop();
    if (!rows) {
      state.SkipWithError("no rows");
      break;
    }
    player.Table()->viewport()->repaint();
  }
  std::filesystem::remove(apcf);
  state.counters["rows"] = kItems;
  state.counters["longest_loop_gap_ms"] = static_cast<double>(longestGapMs);
}
BENCHMARK(BM_IndexToRowsPainted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ModelReset(benchmark::State& state) {
  testsupport::ChildProcess sim({KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim", "--listen", "127.0.0.1:0",
                                 "--synthetic-archive", "Big:" + std::to_string(kItems)});
  const std::string server = Server(sim);
  const std::string apcf = server.empty() ? std::string() : ConnectionFile(server);
  Player player(apcf);
  if (apcf.empty() || !player.ok) {
    state.SkipWithError("no index");
    return;
  }
  SegmentTableModel* model = player.windows->Frame()->SegmentList()->Model();
  const bool paint = state.range(0) != 0;
  for (auto _ : state) {
    model->Reload();
    if (paint) player.Table()->viewport()->repaint();
  }
  std::filesystem::remove(apcf);
  state.SetLabel(paint ? "reset and paint" : "reset");
}
BENCHMARK(BM_ModelReset)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Space on the selected row as the user presses it (the list has the focus): the wall time
// until the document has sent the audio request (the play/save machine has left IDLE, and it
// sends the request as it does), and, as a counter, until the machine plays (the server's
// AudioBegin handled). Escape stops between the rounds.
void BM_SpaceToAudioRequest(benchmark::State& state) {
  const std::string mp3 = mp3fixture::Make("bench-space-44k-128", 44100, 2, 6.0, "--cbr -b 128");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("player-bench-space-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Studio");
  for (const char* name : {"2026-12-01_09-00-00.mp3", "2026-12-01_09-10-00.mp3", "2026-12-01_09-20-00.mp3"}) {
    if (!mp3.empty()) std::filesystem::copy_file(mp3, dir / "Studio" / name);
  }
  testsupport::ChildProcess sim(
      {KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim", "--listen", "127.0.0.1:0", "--archives", dir.string()});
  const std::string server = mp3.empty() ? std::string() : Server(sim);
  const std::string apcf = server.empty() ? std::string() : ConnectionFile(server, "Studio", "--dates 2026-12-01 2026-12-01");
  if (apcf.empty()) {
    state.SkipWithError("sox, lame, the simulator or kestrune-cli failed");
    std::filesystem::remove_all(dir);
    return;
  }
  PlayerWindows windows((dir / "home").string());
  const std::vector<std::string> args{apcf};
  if (!windows.Init(args)) state.SkipWithError("no player");
  windows.Show(false);
  CMainFrame* frame = windows.Frame();
  QTableView* table = frame->SegmentList()->Table();
  CKestrunePlay5Doc* doc = windows.Document();
  QApplication::setActiveWindow(frame);
  if (!WaitForRows(frame->SegmentList(), 3)) state.SkipWithError("no rows");
  const QRect cell = table->visualRect(table->model()->index(1, 2));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  const auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
      if (waited.elapsed() > kWaitMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  };
  double toPlayingMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClick(table, Qt::Key_Space);
    const bool requested = waitFor([doc] { return doc->GetMachineState() != PlaySave::IDLE; });
    const auto sent = std::chrono::steady_clock::now();
    const bool playing = requested && waitFor([doc] { return doc->GetMachineState() == PlaySave::PLAYING; });
    const auto heard = std::chrono::steady_clock::now();
    if (!playing) {
      state.SkipWithError("Space did not play");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(sent - start).count());
    toPlayingMs += std::chrono::duration<double, std::milli>(heard - start).count();
    QTest::keyClick(table, Qt::Key_Escape);
    if (!waitFor([doc, frame] { return doc->IsIdle() && !frame->PlayerPanel()->IsPlaying(); })) {
      state.SkipWithError("Escape did not stop");
      break;
    }
  }
  if (state.iterations() > 0) state.counters["to_playing_ms"] = toPlayingMs / double(state.iterations());
  std::filesystem::remove(apcf);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SpaceToAudioRequest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("KESTRUNE_SOUND", "null", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
