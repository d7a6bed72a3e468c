// How fast kestrune-logger-sim serves a plain protocol client on loopback: index items per
// second for a 100,000-item index, and audio bytes per second for a long stretch. The client
// decodes every message with ClientDec and only counts, so the figures are the server's and
// the codec's, not the player's dispatcher.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "credentials/LoginDigest.h"
#include "protocol/ClientDec.h"
#include "protocol/DataTransportTCP.h"
#include "protocol/Handshake.h"
#include "protocol/IClient.h"
#include "protocol/ServerEnc.h"
#include "protocol/TCPSocket.h"
#include "tests/support/Mp3Fixture.h"

using namespace kestrune;

namespace {

// Each message handler stores its own fixed id in `last` through Is and returns true so decoding
// goes on, and ReadUntil waits for those ids: 14 is ConnectResult, 9 AttachToArchiveResult, 1
// ArchiveIndexEnd and 12 AudioEnd.
class Counter : public IClient {
 public:
  int last = -1;
  uint64_t items = 0;
  uint64_t bytes = 0;
  // After the constructor indexes "Long", this holds the start of that index's last item, which
  // BM_SimAudio then requests audio from.
  int64_t lastStart = 0;
  bool OnArrayOverflowError(const char*, uint32_t, uint32_t) override { return false; }
  bool ArchiveIndexBegin(uint32_t, const char*) override { return Is(0); }
  bool ArchiveIndexEnd() override { return Is(1); }
  bool ArchiveIndexItem(int64_t t, uint32_t, bool) override {
    ++items;
    lastStart = t;
    return Is(2);
  }
  bool ArchiveIndexNewItem(int64_t, uint32_t, bool) override { return Is(3); }
  bool ArchiveListBegin(uint32_t, const char*) override { return Is(4); }
  bool ArchiveListEnd() override { return Is(5); }
  bool ArchiveListItem(const char*) override { return Is(6); }
  bool ArchiveStatusError(uint32_t, const char*) override { return Is(7); }
  bool ArchiveStatus(uint64_t, uint64_t, uint32_t, uint16_t, uint16_t) override { return Is(8); }
  bool AttachToArchiveResult(uint32_t, const char*) override { return Is(9); }
  bool AudioBegin(int64_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, bool, bool) override { return Is(10); }
  bool AudioData(const uint8_t*, uint32_t n) override {
    bytes += n;
    return Is(11);
  }
  bool AudioEnd() override { return Is(12); }
  bool AudioError(uint32_t, const char*) override { return Is(13); }
  bool ConnectResult(uint32_t, const char*) override { return Is(14); }
  bool Ping() override { return Is(15); }
  bool Pong() override { return Is(16); }
  bool ServerVersionResult(uint32_t, uint32_t, uint32_t, uint32_t) override { return Is(17); }

 private:
  bool Is(int id) {
    last = id;
    return true;
  }
};

// One simulator process and one connection, built once by Shared() and used by both benchmarks;
// socket is declared before enc, so it is built first and enc can take it.
struct Session {
  pid_t pid = -1;
  TCPSocket socket{false};
  ServerEnc enc{socket};
  ClientDec dec;
  Counter counter;
  int64_t audioStart = 0;
  bool ok = false;

  // Reads until message `id`; false on a failure or after 30 s of silence.
  bool ReadUntil(int id) {
    // Each pass waits up to 30 s for data and decodes a single message into counter; messages with
    // other ids are only counted and passed over.
    while (socket.Wait(30000) == kWaitReady && dec.DecodeNext(socket, counter))
      if (counter.last == id) return true;
    return false;
  }

  Session() {
    // The directory name includes the process id, so runs in separate processes keep separate
    // archives and port files.
    const std::string dir = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/sim-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir + "/archives/Long");
    const std::string mp3 = mp3fixture::Make("sim-bench-320", 44100, 2, 60.0, "--cbr -b 320");
    std::filesystem::copy_file(mp3, dir + "/archives/Long/2026-01-10_10-00-00.mp3",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string portFile = dir + "/port";
    // Removing the old port file stops the poll below from reading a port written by an earlier
    // simulator.
    std::filesystem::remove(portFile);
    pid = fork();
    // In the child, stderr goes to /dev/null and the simulator replaces the process; _exit(127)
    // runs only if execl fails, and it skips the parent's exit handlers.
    if (pid == 0) {
      std::freopen("/dev/null", "w", stderr);
      execl(KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim", "kestrune-logger-sim", "--listen", "127.0.0.1:0",
            "--port-file", portFile.c_str(), "--archives", (dir + "/archives").c_str(), "--synthetic-archive",
            "Big:100000", nullptr);
      _exit(127);
    }
    std::string port;
    // The simulator gets 500 polls of 20 ms, about 10 s, to write its port.
    for (int i = 0; i < 500 && port.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ifstream in(portFile);
      std::getline(in, port);
    }
    auto connector = DataTransportFactoryTCP::Instance().NewConnector();
    HandshakeSeeds seeds;
    // On any failure here ok stays false, and both benchmarks skip with an error.
    if (port.empty() || !connector->ConnectTo(("127.0.0.1:" + port).c_str(), 9020) ||
        ClientHandshake(*connector, seeds) != HandshakeResult::kSuccess) {
      return;
    }
    // Both directions are seeded from the handshake before the socket carries its first message.
    dec.Scrambler().Seed(seeds.decoderSeed);
    enc.Scrambler().Seed(seeds.encoderSeed);
    socket.Attach(std::shared_ptr<DataTransport>(std::move(connector)));
    // Each step waits for its reply before the next request, and && stops at the first failure:
    // connect, attach to "Long", then request its whole index.
    ok = enc.Connect("demo", MakeLoginDigest("demo", "demo").c_str()) && ReadUntil(14) &&
         enc.AttachToArchive("Long") && ReadUntil(9) && enc.IndexRequest(0, INT64_MAX) && ReadUntil(1);
    audioStart = counter.lastStart;
  }
  // The socket is detached before the simulator is terminated and reaped.
  ~Session() {
    socket.Detach();
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// A function-local static, built on the first call and destroyed at program exit.
Session& Shared() {
  static Session session;
  return session;
}

void BM_SimIndex100k(benchmark::State& state) {
  Session& s = Shared();
  // Each benchmark attaches its own archive, because the shared connection may still be attached
  // to the other one.
  if (!s.ok || !s.enc.AttachToArchive("Big") || !s.ReadUntil(9)) {
    state.SkipWithError("simulator not reachable");
    return;
  }
  for (auto _ : state) {
    s.counter.items = 0;
    // The count is reset for each iteration and must reach exactly 100000, the size given in
    // "Big:100000".
    if (!s.enc.IndexRequest(0, INT64_MAX) || !s.ReadUntil(1) || s.counter.items != 100000) {
      state.SkipWithError("index incomplete");
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_SimIndex100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimAudio(benchmark::State& state) {
  Session& s = Shared();
  if (!s.ok || !s.enc.AttachToArchive("Long") || !s.ReadUntil(9)) {
    state.SkipWithError("simulator not reachable");
    return;
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    s.counter.bytes = 0;
    // An iteration fails unless AudioEnd arrives and at least one AudioData byte came before it.
    if (!s.enc.AudioRequest(s.audioStart, 0, 0xFFFFFFFF) || !s.ReadUntil(12) || s.counter.bytes == 0) {
      state.SkipWithError("audio incomplete");
      return;
    }
    bytes += s.counter.bytes;
  }
  // Bytes are summed over all iterations, so the reported rate covers every one of them.
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_SimAudio)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
