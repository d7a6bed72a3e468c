// The RPC client stack end to end on loopback TCP: a logger server sends, the connection
// thread decodes and forwards through the pool of 128 messages, and the headless window side
// drains on its own thread into an IClient2 that counts. Audio goes from the connection
// thread into a counting sink. The protocol log is off (no marker).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "protocol/HeadlessClientPump.h"
#include "protocol/KestruneRPCCli.h"
#include "session/CLoggerSegmentFactory.h"
#include "session/ILoggerSegment.h"
#include "tests/protocol/LoopbackLoggerServer.h"

namespace {

constexpr uint32_t kIndexItems = 100'000;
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
class CountingReceiver : public IClient2 {
 public:
  CountingReceiver(KestruneRPCCli& client, ClientDispatcher& dispatcher) : client_(client), dispatcher_(dispatcher) {}

  void Expect() {
    std::lock_guard hold(lock_);
    ended_ = false;
  }
  void WaitForEnd() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return ended_; });
  }
  void WaitForConnect() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return connected_; });
  }

  uint64_t items = 0;
  CountingSink sink;

  bool OnArrayOverflowError(const char*, uint32_t, uint32_t) override { return false; }
  bool ArchiveIndexBegin(uint32_t, const char*) override { return true; }
  bool ArchiveIndexEnd() override { return End(); }
  bool ArchiveIndexItem(ILoggerSegment* segment) override {
    delete segment;
    ++items;
    return true;
  }
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override {
    delete segment;
    return true;
  }
  bool ArchiveListBegin(uint32_t, const char*) override { return true; }
  bool ArchiveListEnd() override { return true; }
  bool ArchiveListItem(const char*) override { return true; }
  bool ArchiveStatus(uint64_t, uint64_t, uint32_t, uint16_t, uint16_t) override { return true; }
  bool ArchiveStatusError(uint32_t, const char*) override { return true; }
  bool AttachToArchiveResult(uint32_t, const char*) override { return true; }
  bool AudioBegin(int64_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, bool, bool) override {
    dispatcher_.SetAudioSink(&sink);
    client_.RequestStartAudio();
    return true;
  }
  bool AudioEnd() override { return End(); }
  bool AudioError(uint32_t, const char*) override { return End(); }
  bool ConnectResult(uint32_t, const char*) override { return true; }
  bool OnConnect() override {
    {
      std::lock_guard hold(lock_);
      connected_ = true;
    }
    changed_.notify_all();
    return true;
  }
  bool OnConnectFailed() override { return End(); }
  bool OnConnectInit() override { return true; }
  bool OnConnectionLost() override { return End(); }
  bool OnConnectionRefused() override { return End(); }
  bool ServerVersionResult(uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }

 private:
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
};

struct Stack {
  Stack() {
    LoopbackServerOptions options;
    options.indexItems = kIndexItems;
    options.audioPieces = kAudioPieces;
    server = std::make_unique<LoopbackLoggerServer>(options);
    dispatcher.SetSegmentFactory(&CLoggerSegmentFactory::Instance());
    (void)pump.Start(dispatcher);
    ok = client.Connect(server->Address().c_str(), KestruneRPCCli::kDefaultPort);
    if (ok) receiver.WaitForConnect();
  }
  ~Stack() {
    (void)client.StopAndWait(1000);
    pump.Stop();
  }

  std::unique_ptr<LoopbackLoggerServer> server;
  ClientDispatcher dispatcher;
  KestruneRPCCli client{dispatcher};
  CountingReceiver receiver{client, dispatcher};
  HeadlessClientPump pump{receiver};
  bool ok = false;
};

void BM_Index100kItems(benchmark::State& state) {
  Stack stack;
  if (!stack.ok) {
    state.SkipWithError("no connection");
    return;
  }
  uint64_t items = 0;
  for (auto _ : state) {
    const uint64_t before = stack.receiver.items;
    stack.receiver.Expect();
    if (!stack.client.GetEncoder().IndexRequest(0, 1)) {
      state.SkipWithError("request failed");
      return;
    }
    stack.receiver.WaitForEnd();
    items += stack.receiver.items - before;
  }
  if (items != uint64_t{kIndexItems} * static_cast<uint64_t>(state.iterations())) state.SkipWithError("items lost");
  state.SetItemsProcessed(static_cast<int64_t>(items));
  state.counters["wakes/index"] =
      benchmark::Counter(static_cast<double>(stack.pump.GetWakeCount()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Index100kItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_AudioIntoCountingSink(benchmark::State& state) {
  Stack stack;
  if (!stack.ok) {
    state.SkipWithError("no connection");
    return;
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    stack.receiver.Expect();
    const uint64_t before = stack.receiver.sink.bytes;
    if (!stack.client.GetEncoder().AudioRequest(0, 0, 1000)) {
      state.SkipWithError("request failed");
      return;
    }
    stack.receiver.WaitForEnd();
    bytes += stack.receiver.sink.bytes - before;
  }
  if (bytes != uint64_t{kAudioPieces} * 1100u * static_cast<uint64_t>(state.iterations())) state.SkipWithError("bytes lost");
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_AudioIntoCountingSink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
