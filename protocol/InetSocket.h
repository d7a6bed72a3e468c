// A blocking IPv4 TCP socket. Reads may be served from a receive buffer inside the socket
// (each Receive still returns exactly the bytes asked for), which keeps many small reads of
// the message decoder from turning into as many system calls.
// Failures come back as false or negative counts; nothing throws.
// Threads: one thread connects, reads and waits; any thread may send (callers serialise
// their sends) and any thread may Close, which wakes a pending connect, accept, wait or read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/TickCount.h"
#include "protocol/InetAddress.h"

namespace kestrune {

class InetSocket {
 public:
  InetSocket();
  virtual ~InetSocket();
  InetSocket(const InetSocket&) = delete;
  InetSocket& operator=(const InetSocket&) = delete;

  // Closes any open socket, opens a new one and connects it; true when connected.
  [[nodiscard]] bool Connect(const InetAddress& address);
  // Resolves `text` (InetAddress::Resolve) with `port`, then connects.
  [[nodiscard]] bool ConnectTo(const char* text, uint16_t port);
  // Listens on `port` (0 picks a free one) of `address`, or of every local address when
  // `address` is null; backlog 5, lingering off.
  [[nodiscard]] bool Listen(uint16_t port, const InetAddress* address);
  // Waits for the next connection and hands it to `into`; false when this socket was closed
  // or accepting failed. `peer` (may be null) receives the peer's address.
  [[nodiscard]] bool Accept(InetSocket& into, InetAddress* peer);
  // Shuts the connection down in both directions and closes the socket, when one is open.
  void Close();

  // Sends all bytes; returns the count sent, -1 on a socket error, -2 when the socket would
  // block before anything was sent. A negative length sends up to the terminating zero.
  int32_t Send(const void* buffer, int32_t length);
  // Reads until `length` bytes arrived or the peer closed; returns the count read (short
  // only when the peer closed) or a negative value on a socket error.
  int32_t Receive(void* buffer, int32_t length);
  // 1 readable, 0 time-out, negative on error; 0xFFFFFFFF waits without limit.
  int WaitReadable(uint32_t milliseconds);

  bool IsOpen() const;
  // The local port of an open socket (host order), 0 when closed.
  uint16_t LocalPort() const;

  static constexpr uint32_t kWaitForever = kInfiniteMs;

 private:
  int AcquireFd();
  void ReleaseFd();
  bool Install(int fd);
  void ResetReceiveBuffer();

  mutable std::mutex mutex_;
  int fd_ = -1;
  int users_ = 0;        // calls in progress on fd_
  bool closing_ = false;  // Close ran while calls were in progress; the last one closes fd_
  // fd_ >= 0 && !closing_, readable without the lock: a read served from the receive buffer
  // (a stream of small messages) takes no lock.
  std::atomic<bool> usable_{false};

  std::unique_ptr<uint8_t[]> rxBuffer_;
  uint32_t rxBegin_ = 0;
  uint32_t rxEnd_ = 0;
  static constexpr uint32_t kReceiveBufferBytes = 64 * 1024;
};

// The connecting and the accepting socket add nothing but their type.
class InetSocketConnector : public InetSocket {};
class InetSocketAcceptor : public InetSocket {};

}  // namespace kestrune
