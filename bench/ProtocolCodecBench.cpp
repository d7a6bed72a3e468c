// Audio data pieces of 1100 bytes from a server-side encoder through loopback TCP into the
// client decoder, with the protocol log off: the floor under the audio streaming speed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "protocol/ClientDec.h"
#include "protocol/ClientEnc.h"
#include "protocol/DataTransportTCP.h"
#include "protocol/IClient.h"
#include "protocol/TCPSocket.h"

using namespace kestrune;

namespace {

// The decoder's callback target for this benchmark. Every callback returns true except
// OnArrayOverflowError, which returns false. Only AudioData keeps anything: it adds each piece's
// size to bytes.
class CountingClient : public IClient {
 public:
  // Only the benchmark thread writes this, because DecodeNext runs there. It counts audio payload
  // only, not protocol framing.
  uint64_t bytes = 0;
  bool OnArrayOverflowError(const char*, uint32_t, uint32_t) override { return false; }
  bool ArchiveIndexBegin(uint32_t, const char*) override { return true; }
  bool ArchiveIndexEnd() override { return true; }
  bool ArchiveIndexItem(int64_t, uint32_t, bool) override { return true; }
  bool ArchiveIndexNewItem(int64_t, uint32_t, bool) override { return true; }
  bool ArchiveListBegin(uint32_t, const char*) override { return true; }
  bool ArchiveListEnd() override { return true; }
  bool ArchiveListItem(const char*) override { return true; }
  bool ArchiveStatusError(uint32_t, const char*) override { return true; }
  bool ArchiveStatus(uint64_t, uint64_t, uint32_t, uint16_t, uint16_t) override { return true; }
  bool AttachToArchiveResult(uint32_t, const char*) override { return true; }
  bool AudioBegin(int64_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, bool, bool) override { return true; }
  bool AudioData(const uint8_t*, uint32_t size) override {
    bytes += size;
    return true;
  }
  bool AudioEnd() override { return true; }
  bool AudioError(uint32_t, const char*) override { return true; }
  bool ConnectResult(uint32_t, const char*) override { return true; }
  bool Ping() override { return true; }
  bool Pong() override { return true; }
  bool ServerVersionResult(uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
};

void BM_AudioDataOverLoopback(benchmark::State& state) {
  DataTransportFactory& factory = DataTransportFactoryTCP::Instance();
  // Listening on port 0 lets the system pick a free port. GetLocalPort reads that port back so the
  // connector can reach it.
  auto acceptor = factory.NewAcceptor();
  InetAddress loopback;
  loopback.Set(0x7F000001, 0);
  if (!acceptor->Listen(0, &loopback)) {
    state.SkipWithError("listen failed");
    return;
  }
  auto connector = factory.NewConnector();
  InetAddress target;
  target.Set(0x7F000001, acceptor->GetLocalPort());
  if (!connector->Connect(target)) {
    state.SkipWithError("connect failed");
    return;
  }
  TCPSocket serverSocket(false);
  // Connect has already run on this thread, so the connection that Accept returns is the
  // connector's. Both ends are then wrapped as TCPSocket objects.
  serverSocket.Attach(acceptor->Accept(nullptr));
  TCPSocket clientSocket(false);
  clientSocket.Attach(std::move(connector));

  std::atomic<bool> stop{false};
  std::thread sender([&] {
    ClientEnc enc(serverSocket);
    std::vector<uint8_t> audio(1100, 0x55);
    // The loop body is empty. Each AudioData call encodes and sends one 1100-byte piece. The loop
    // ends when stop is set or when AudioData returns false.
    while (!stop.load(std::memory_order_relaxed) && enc.AudioData(audio.data(), 1100)) {
    }
  });
  ClientDec dec;
  CountingClient client;
  for (auto _ : state) {
    // Each iteration decodes exactly one message. If the wait is not ready or decoding fails, the
    // run is marked skipped and the loop ends.
    if (clientSocket.Wait(5000) != kWaitReady || !dec.DecodeNext(clientSocket, client)) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  // The stop flag is only checked between pieces. The sockets are detached before join so that the
  // sender's loop can end.
  stop = true;
  clientSocket.Detach();
  serverSocket.Detach();
  sender.join();
  state.SetBytesProcessed(static_cast<int64_t>(client.bytes));
}
// MinTime(1.0) keeps iterating for at least one second. Real time is used because the work spans
// two threads.
BENCHMARK(BM_AudioDataOverLoopback)->MinTime(1.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
