// An RPC client over one server connection: the TCPClientBase connection procedure plus the
// read loop, which waits for the socket in slices of the configured time, decodes one message
// at a time into the instance, and reports OnConnectionLost when reading or decoding fails
// (never after a Stop). However the connection ends, the instance's ClearConnection follows.
// Requests go out through Encoder() from any thread.
// `Instance` derives from RPCInstance; `Decoder` has DecodeNext(IReadDevice&, IClient&);
// `Encoder` is built on an IWriteDevice and implements IServer.
// Threads: as TCPClientBase; the read loop and every instance hook on the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "protocol/RPCInstance.h"
#include "protocol/TCPClientBase.h"
#include "protocol/TCPSocket.h"

namespace kestrune {

template <class Instance, class Decoder, class Encoder>
class RPCClient : public TCPClientBase {
 public:
  template <class... InstanceArgs>
  explicit RPCClient(uint32_t waitMs, InstanceArgs&&... instanceArgs)
      : instance_(std::forward<InstanceArgs>(instanceArgs)...), waitMs_(waitMs) {}
  ~RPCClient() override { ShutdownWorker(); }

  // Marks the stop first, so that the read loop, whatever it meets next, never reports the
  // end as a lost connection; then clears the running flag, ends any wait of the instance,
  // detaches the socket (closing the protocol log and the transport) and closes the connection
  // attempt's transport.
  void Stop() override {
    MarkStopRequested();
    running_.store(false);
    instance_.Cancel();
    socket_.Detach();
    TCPClientBase::Stop();
  }

  Instance& GetInstance() { return instance_; }
  Encoder& GetEncoder() { return encoder_; }
  TCPSocket& Socket() { return socket_; }
  bool IsRunning() const { return running_.load(); }

 protected:
  void OnAttemptStart() override { instance_.Reset(); }
  void OnConnectInit() override { instance_.OnConnectInit(); }
  void OnConnectFailed() override { instance_.OnConnectFailed(); }
  void OnConnectionRefused() override { instance_.OnConnectionRefused(); }

  // The encoder's seed waits for the new transport: both change together under the write lock
  // (RunConnection), so no request is scrambled with the new keystream and sent on the old
  // socket.
  void SetSeeds(uint32_t decoderSeed, uint32_t encoderSeed) override {
    socket_.RecordSeeds(decoderSeed, encoderSeed);
    instance_.SetSeeds(decoderSeed, encoderSeed);
    decoder_.Scrambler().Seed(decoderSeed);
    encoderSeed_ = encoderSeed;
  }

  void RunConnection(std::shared_ptr<DataTransport> transport, const InetAddress& peer) override {
    socket_.Attach(std::move(transport), [this] { encoder_.Scrambler().Seed(encoderSeed_); });
    instance_.SetConnection(&socket_, peer.GetAddress(), peer.GetPort(), &encoder_);
    running_.store(instance_.OnConnect() && !StopRequested());
    while (running_.load()) {
      const int waited = socket_.Wait(waitMs_);
      if (waited == kWaitTimeout) {
        instance_.OnIdle();
        continue;
      }
      if (waited == kWaitReady && decoder_.DecodeNext(socket_, instance_)) continue;
      if (running_.load() && !StopRequested()) instance_.OnConnectionLost();
      running_.store(false);
    }
    running_.store(false);
    instance_.ClearConnection();
    // A Stop that came before the socket was attached could not close it.
    if (StopRequested()) socket_.Detach();
  }

 private:
  TCPSocket socket_;
  Decoder decoder_;
  Encoder encoder_{socket_};
  Instance instance_;
  std::atomic<bool> running_{false};
  const uint32_t waitMs_;
  uint32_t encoderSeed_ = 0;  // from the handshake to the transport's attaching, worker only
};

}  // namespace kestrune
