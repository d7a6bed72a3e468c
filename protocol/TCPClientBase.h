// The connection thread's task: on a worker thread named "TCPClientBase" it connects to the
// server, runs the handshake and hands the connection to the subclass's read loop. What
// happens is reported through the subclass hooks, once per attempt: OnConnectInit, then
// OnConnectFailed (no transport, resolve, TCP connect, handshake mismatch), OnConnectionRefused
// (a handshake block did not go out or arrive), or RunConnection.
// Failures: Connect and StopAndWait return false; nothing throws.
// Threads: Connect, Stop and StopAndWait from any one controlling thread (the window thread);
// Run and the hooks on the worker. Subclasses must call ShutdownWorker in their destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/IThreadTask.h"
#include "foundation/Win32Thread.h"
#include "protocol/DataTransport.h"
#include "protocol/InetAddress.h"

namespace kestrune {

class TCPClientBase : public IThreadTask {
 public:
  static constexpr size_t kMaxHostText = 255;

  TCPClientBase();
  ~TCPClientBase() override;
  TCPClientBase(const TCPClientBase&) = delete;
  TCPClientBase& operator=(const TCPClientBase&) = delete;

  // Starts a connection attempt to `host` ("host" or "host:port", the port in the text wins).
  // False when the worker does not exist or is still busy with a connection, or the host text
  // has 256 characters or more; nothing is started then.
  [[nodiscard]] bool Connect(const char* host, uint16_t port);
  // Stop, then wait up to `timeoutMs` for the worker to become idle; false on time-out.
  [[nodiscard]] bool StopAndWait(uint32_t timeoutMs);
  [[nodiscard]] bool IsBusy() const { return worker_.IsBusy(); }

  // The connection procedure (worker thread).
  virtual void Run();
  // Ends the connection or attempt in progress; never blocks. Any thread.
  virtual void Stop();
  virtual void OnIdleHook() {}

 protected:
  virtual void OnConnectInit() = 0;
  virtual void OnConnectFailed() = 0;
  virtual void OnConnectionRefused() = 0;
  virtual void SetSeeds(uint32_t decoderSeed, uint32_t encoderSeed) = 0;
  virtual void RunConnection(std::shared_ptr<DataTransport> transport, const InetAddress& peer) = 0;
  // Called by Connect, on the controlling thread, just before an attempt is started.
  virtual void OnAttemptStart() {}

  // True from Stop until the next attempt starts.
  bool StopRequested() const { return stopRequested_.load(); }
  // The first step of a subclass's Stop, before it touches anything the worker may be using.
  void MarkStopRequested() { stopRequested_.store(true); }
  const std::atomic<bool>& StopFlag() const { return stopRequested_; }
  // Cancels any connection and ends the worker; for the most derived destructor.
  void ShutdownWorker();

 private:
  void Execute(void* argument) override;
  void Cancel() override { Stop(); }
  void OnFault() override;
  std::shared_ptr<DataTransportConnector> CurrentTransport();
  void DropTransport();

  mutable std::mutex transportLock_;
  std::shared_ptr<DataTransportConnector> transport_;
  Win32Thread worker_{"TCPClientBase"};
  std::string host_;
  uint16_t port_ = 0;
  std::atomic<bool> stopRequested_{false};
};

}  // namespace kestrune
