// The RPC client stack end to end on loopback TCP: a logger server sends, the connection
// thread decodes and forwards through the pool of 128 messages, and the headless window side
// drains on its own thread into an IClient2 that counts. Audio goes from the connection
// thread into a counting sink. The protocol log is off (no marker).
// The server is kestrune-logger-sim as a child process (a synthetic archive of 100,000 items,
// and a 4-minute 320 kbit/s MP3 segment made with sox and lame) when it is built; otherwise
// the in-process test server.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "credentials/LoginDigest.h"
#include "foundation/AbsoluteTime.h"
#include "protocol/Client2Defaults.h"
#include "protocol/HeadlessClientPump.h"
#include "protocol/KestruneRPCCli.h"
#include "segments/ILoggerSegment.h"
#include "tests/protocol/LoopbackLoggerServer.h"

using namespace kestrune;

namespace {

using protocoltest::LoopbackLoggerServer;
using protocoltest::LoopbackServerOptions;

// The same count sets the simulator's synthetic archive and the in-process server's index.
// BM_Index100kItems checks that each round delivers exactly this many.
constexpr uint32_t kIndexItems = 100'000;
// 50,000 pieces × 1100 bytes = 55,000,000 bytes per stream.
constexpr uint32_t kAudioPieces = 50'000;  // 55 MB a stream

class CountingSink : public IWrite1 {
 public:
  bool Write(const void*, uint32_t size) override {
    bytes += size;
    return true;
  }
  uint64_t bytes = 0;  // connection thread only
};

// Counts items and waits for the end of an index or an audio stream.
class CountingReceiver : public Client2Defaults {
 public:
  CountingReceiver(KestruneRPCCli& client, ClientDispatcher& dispatcher) : client_(client), dispatcher_(dispatcher) {}

  // Must be called before each request. Otherwise the previous stream's end would satisfy
  // WaitForEnd at once.
  void Expect() {
    std::lock_guard hold(lock_);
    ended_ = false;
  }
  // Waits without a timeout. The connection-loss callbacks also set ended_, so a dropped
  // connection does not leave it waiting.
  void WaitForEnd() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return ended_; });
  }
  void WaitForConnect() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return connected_; });
  }
  // Waits for the next ConnectResult or AttachToArchiveResult; its code.
  uint32_t WaitForResult() {
    std::unique_lock hold(lock_);
    // Each reply raises results_ and each wait consumes one. The code returned is lastCode_ at
    // that moment.
    changed_.wait(hold, [&] { return results_ > 0; });
    --results_;
    return lastCode_;
  }

  uint64_t items = 0;
  CountingSink sink;

  bool ArchiveIndexEnd() override { return End(); }
  // Runs on the pump thread. Each segment is deleted, and only the count is kept.
  bool ArchiveIndexItem(ILoggerSegment* segment) override {
    delete segment;
    ++items;
    return true;
  }
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override {
    delete segment;
    return true;
  }
  bool AttachToArchiveResult(uint32_t code, const char*) override { return Result(code); }
  bool AudioBegin(int64_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, bool, bool) override {
    // The sink is installed before RequestStartAudio, so the first pieces after the start request
    // land in it.
    dispatcher_.SetAudioSink(&sink);
    client_.RequestStartAudio();
    return true;
  }
  bool AudioEnd() override { return End(); }
  bool AudioError(uint32_t, const char*) override { return End(); }
  bool ConnectResult(uint32_t code, const char*) override { return Result(code); }
  bool OnConnect() override {
    {
      std::lock_guard hold(lock_);
      connected_ = true;
    }
    changed_.notify_all();
    return true;
  }
  bool OnConnectFailed() override { return End(); }
  bool OnConnectionLost() override { return End(); }
  bool OnConnectionRefused() override { return End(); }

 private:
  bool Result(uint32_t code) {
    {
      std::lock_guard hold(lock_);
      lastCode_ = code;
      ++results_;
    }
    changed_.notify_all();
    return true;
  }
  bool End() {
    {
      std::lock_guard hold(lock_);
      ended_ = true;
    }
    changed_.notify_all();
    return true;
  }

  KestruneRPCCli& client_;
  ClientDispatcher& dispatcher_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool ended_ = false;
  bool connected_ = false;
  uint32_t results_ = 0;
  uint32_t lastCode_ = 0;
};

std::string SimBinary() { return KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim"; }
std::string BenchDir() { return KESTRUNE_BINARY_DIR "/bench-rpc"; }

// A long constant-bit-rate segment for the simulator's audio, made once.
bool MakeLongSegment(const std::string& path) {
  if (std::filesystem::exists(path)) return true;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string wav = BenchDir() + "/long.wav";
  const std::string tmp = path + ".tmp";
  const std::string command = "sox -n -r 44100 -c 2 -b 16 '" + wav +
                              "' synth 240 pinknoise vol 0.3 && lame --quiet --cbr -b 320 '" + wav + "' '" + tmp + "'";
  if (std::system(command.c_str()) != 0) return false;
  std::filesystem::remove(wav);
  std::filesystem::rename(tmp, path);
  return true;
}

// kestrune-logger-sim as a child process on a free loopback port.
class SimChild {
 public:
  // If the segment cannot be made, no child starts and Port() stays 0, which makes Stack give up.
  SimChild() {
    const std::string archives = BenchDir() + "/archives";
    if (!MakeLongSegment(archives + "/Long/2026-01-01_00-00-00.mp3")) return;
    const std::string portFile = BenchDir() + "/port";
    std::filesystem::remove(portFile);
    std::vector<std::string> args = {SimBinary(),
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--port-file",
                                     portFile,
                                     "--archives",
                                     archives,
                                     "--synthetic-archive",
                                     "Big:" + std::to_string(kIndexItems)};
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      // The pointers point into args, which lives on in the child until execv replaces it.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Polls up to 500 × 20 ms = 10 s. The value is read as unsigned and then narrowed to a port
    // number.
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ifstream in(portFile);
      unsigned port = 0;
      if (in >> port) port_ = static_cast<uint16_t>(port);
    }
  }
  ~SimChild() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  uint16_t Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// The simulator is used exactly when its binary exists in the build tree.
bool UseSimulator() { return std::filesystem::exists(SimBinary()); }

// One connected, logged-in client attached to `archive`, against the simulator or the
// in-process server.
struct Stack {
  // Steps in order: start the pump, connect, wait for OnConnect, log in and require code 0, then
  // attach and require code 0. ok is set only after all of them succeed. The result waits have no
  // timeout.
  explicit Stack(const char* archive) {
    std::string address;
    if (UseSimulator()) {
      sim = std::make_unique<SimChild>();
      if (sim->Port() == 0) return;
      address = "127.0.0.1:" + std::to_string(sim->Port());
    } else {
      LoopbackServerOptions options;
      options.indexItems = kIndexItems;
      options.audioPieces = kAudioPieces;
      server = std::make_unique<LoopbackLoggerServer>(options);
      address = server->Address();
    }
    (void)pump.Start(dispatcher);
    if (!client.Connect(address.c_str(), KestruneRPCCli::kDefaultPort)) return;
    receiver.WaitForConnect();
    if (!client.GetEncoder().Connect("demo", MakeLoginDigest("demo", "demo").c_str()) || receiver.WaitForResult() != 0)
      return;
    if (!client.GetEncoder().AttachToArchive(archive) || receiver.WaitForResult() != 0) return;
    ok = true;
  }
  // The client is stopped (waiting up to 1000) before the pump, so the pump outlives the client's
  // last callbacks.
  ~Stack() {
    (void)client.StopAndWait(1000);
    pump.Stop();
  }

  // sim and server are declared first, so they are destroyed last, after the client has stopped.
  std::unique_ptr<SimChild> sim;
  std::unique_ptr<LoopbackLoggerServer> server;
  ClientDispatcher dispatcher;
  KestruneRPCCli client{dispatcher};
  CountingReceiver receiver{client, dispatcher};
  HeadlessClientPump pump{receiver};
  bool ok = false;
};

void BM_Index100kItems(benchmark::State& state) {
  Stack stack("Big");
  if (!stack.ok) {
    state.SkipWithError("no connection");
    return;
  }
  uint64_t items = 0;
  for (auto _ : state) {
    // The receiver's count is cumulative across rounds, so each round adds only its difference.
    const uint64_t before = stack.receiver.items;
    stack.receiver.Expect();
    if (!stack.client.GetEncoder().IndexRequest(0, INT64_MAX)) {
      state.SkipWithError("request failed");
      return;
    }
    stack.receiver.WaitForEnd();
    items += stack.receiver.items - before;
  }
  // For example, 3 iterations must total 300,000 items. Anything else is reported as lost.
  if (items != uint64_t{kIndexItems} * static_cast<uint64_t>(state.iterations())) state.SkipWithError("items lost");
  state.SetItemsProcessed(static_cast<int64_t>(items));
  state.SetLabel(UseSimulator() ? "simulator" : "in-process server");
  state.counters["wakes/index"] =
      benchmark::Counter(static_cast<double>(stack.pump.GetWakeCount()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Index100kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_AudioIntoCountingSink(benchmark::State& state) {
  Stack stack("Long");
  if (!stack.ok) {
    state.SkipWithError("no connection");
    return;
  }
  AbsoluteTime start;
  (void)start.Parse("%Y-%m-%d %H:%M:%S", "2026-01-01 00:00:00", 0);
  // Parses the same time as the Long segment's file name. The request asks for 10 × 60 × 1000 =
  // 600,000 ms from there, longer than the 240-s segment.
  const int64_t startTicks = start.GetTicks();
  uint64_t bytes = 0;
  for (auto _ : state) {
    stack.receiver.Expect();
    const uint64_t before = stack.receiver.sink.bytes;
    if (!stack.client.GetEncoder().AudioRequest(startTicks, 0, 10 * 60 * 1000)) {
      state.SkipWithError("request failed");
      return;
    }
    stack.receiver.WaitForEnd();
    bytes += stack.receiver.sink.bytes - before;
  }
  // The exact total, 55,000,000 bytes per iteration, is checked only against the in-process
  // server. With the simulator, the only requirement is at least 1,000,000 bytes per iteration.
  if (!UseSimulator() && bytes != uint64_t{kAudioPieces} * 1100u * static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("bytes lost");
  if (bytes < 1'000'000u * static_cast<uint64_t>(state.iterations())) state.SkipWithError("no audio");
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetLabel(UseSimulator() ? "simulator" : "in-process server");
}
BENCHMARK(BM_AudioIntoCountingSink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
