/*
 * Drives one connection attempt on the worker thread. Connect prepares a connector transport under
 * transportLock_ and queues Run. Run resolves the address, connects and runs the client handshake,
 * then passes the seeds and transport to the subclass and forgets the transport once the read loop
 * returns. Stop sets the stop flag and closes the current transport, which ends a blocking connect
 * or handshake. stopRequested_ is cleared only by the next Connect.
 */
#include "protocol/TCPClientBase.h"

#include <cstring>

#include "protocol/DataTransportTCP.h"
#include "protocol/Handshake.h"

namespace kestrune {

TCPClientBase::TCPClientBase() { (void)worker_.Start(); }

TCPClientBase::~TCPClientBase() { ShutdownWorker(); }

void TCPClientBase::ShutdownWorker() {
  if (!worker_.IsStarted()) return;
  Stop();
  // A connection in progress is cancelled without a time limit before the thread itself is
  // stopped.
  if (worker_.IsBusy()) (void)worker_.Cancel(kInfiniteMs);
  (void)worker_.Stop(kInfiniteMs);
}

bool TCPClientBase::Connect(const char* host, uint16_t port) {
  if (host == nullptr || !worker_.IsStarted() || worker_.IsBusy()) return false;
  // strnlen looks at no more than 256 characters, so a host of 256 characters or more is refused
  // without scanning further.
  if (strnlen(host, kMaxHostText + 1) > kMaxHostText) return false;
  {
    std::lock_guard hold(transportLock_);
    // A transport left by an attempt whose resolve failed is reused here; a transport dropped
    // after a failed connect or handshake is replaced with a new connector.
    if (!transport_) transport_ = DataTransportFactoryTCP::Instance().NewConnector();
  }
  host_ = host;
  port_ = port;
  stopRequested_.store(false);
  OnAttemptStart();
  return worker_.Call(this, nullptr);
}

bool TCPClientBase::StopAndWait(uint32_t timeoutMs) {
  if (!worker_.IsBusy()) {
    Stop();  // also ends what an earlier connection left open (its protocol log)
    return true;
  }
  if (worker_.Cancel(timeoutMs)) return true;
  return !worker_.IsBusy();
}

void TCPClientBase::Stop() {
  stopRequested_.store(true);
  std::lock_guard hold(transportLock_);
  if (transport_) transport_->Close();
}

std::shared_ptr<DataTransportConnector> TCPClientBase::CurrentTransport() {
  std::lock_guard hold(transportLock_);
  return transport_;
}

void TCPClientBase::DropTransport() {
  std::shared_ptr<DataTransportConnector> transport;
  {
    std::lock_guard hold(transportLock_);
    transport.swap(transport_);
  }
  if (transport) transport->Close();
}

void TCPClientBase::Execute(void*) { Run(); }

void TCPClientBase::OnFault() {
  DropTransport();
  OnConnectFailed();
}

void TCPClientBase::Run() {
  OnConnectInit();
  std::shared_ptr<DataTransportConnector> transport = CurrentTransport();
  if (!transport) {
    OnConnectFailed();
    return;
  }
  InetAddress address;
  if (address.Resolve(host_.c_str(), port_) != 0) {
    OnConnectFailed();  // the transport stays for the next attempt
    return;
  }
  // A Stop that came before the socket existed had nothing to close: look at the flag too.
  if (StopRequested() || !transport->Connect(address) || StopRequested()) {
    OnConnectFailed();
    DropTransport();
    return;
  }
  HandshakeSeeds seeds;
  const HandshakeResult handshake = ClientHandshake(*transport, seeds);
  // A successful handshake followed by a stop also ends here, and it is reported as refused.
  if (handshake != HandshakeResult::kSuccess || StopRequested()) {
    DropTransport();
    if (handshake == HandshakeResult::kMismatch) {
      OnConnectFailed();
    } else {
      OnConnectionRefused();
    }
    return;
  }
  SetSeeds(seeds.decoderSeed, seeds.encoderSeed);
  RunConnection(transport, address);
  // The socket owns the transport now; the next attempt makes a new one.
  std::lock_guard hold(transportLock_);
  // The transport is reset only while it is still this attempt's transport.
  if (transport_ == transport) transport_.reset();
}

}  // namespace kestrune
