// The byte transports the protocol runs over: a connected transport, one that can connect
// itself, one that accepts connections (the server side), and the factory that makes them.
// Failures come back as false, negative counts or null; nothing throws.
// Threads: see InetSocket; Close may be called from any thread and wakes pending calls.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/TickCount.h"

namespace kestrune {

class InetAddress;

class DataTransport {
 public:
  virtual ~DataTransport() = default;
  // Shuts the connection down in both directions and closes the socket, when one is open.
  virtual void Close() = 0;
  // Reads until `length` bytes arrived or the peer closed; the count read (short only when
  // the peer closed), negative on a socket error.
  virtual int32_t Receive(void* buffer, int32_t length) = 0;
  // 1 readable, 0 time-out, negative on error; 0xFFFFFFFF waits without limit.
  virtual int WaitReadable(uint32_t milliseconds) = 0;
  // Sends all bytes; the count sent, -1 on a socket error, -2 when it would block before
  // anything was sent. A negative length sends up to the terminating zero byte.
  virtual int32_t Send(const void* buffer, int32_t length) = 0;

  static constexpr uint32_t kWaitForever = kInfiniteMs;
};

class DataTransportConnector : public DataTransport {
 public:
  // Resolves `text` ("host" or "host:port", see InetAddress::Resolve), then connects.
  [[nodiscard]] virtual bool ConnectTo(const char* text, uint16_t port) = 0;
  // Closes any open socket and connects a new one to `address`; true when connected.
  [[nodiscard]] virtual bool Connect(const InetAddress& address) = 0;
};

class DataTransportAcceptor {
 public:
  virtual ~DataTransportAcceptor() = default;
  // Listens on `port` (0: any free port) of `address`, or of every local address when
  // null; backlog 5, lingering off.
  [[nodiscard]] virtual bool Listen(uint16_t port, const InetAddress* address) = 0;
  // Waits for the next connection; null when the acceptor was closed or accepting failed.
  // `peer` (may be null) receives the peer's address.
  virtual std::unique_ptr<DataTransport> Accept(InetAddress* peer) = 0;
  // Stops listening; a pending Accept returns null. Any thread.
  virtual void Close() = 0;
  // The port being listened on (host order), 0 when not listening.
  virtual uint16_t GetLocalPort() const = 0;
};

class DataTransportFactory {
 public:
  virtual ~DataTransportFactory() = default;
  virtual std::unique_ptr<DataTransport> NewTransport() = 0;
  virtual std::unique_ptr<DataTransportConnector> NewConnector() = 0;
  virtual std::unique_ptr<DataTransportAcceptor> NewAcceptor() = 0;
};

}  // namespace kestrune
