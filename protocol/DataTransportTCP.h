// The TCP transports and their factory. Each transport holds one InetSocket and forwards to
// it. Failures as in DataTransport.h; threads as in InetSocket.h.
#pragma once

#include "protocol/DataTransport.h"
#include "protocol/InetSocket.h"

namespace kestrune {

// The plain transport, holding a bare InetSocket. It serves connections that Accept produces or
// that NewTransport makes.
class DataTransportTCP : public DataTransport {
 public:
  void Close() override { socket_.Close(); }
  int32_t Receive(void* buffer, int32_t length) override { return socket_.Receive(buffer, length); }
  int WaitReadable(uint32_t milliseconds) override { return socket_.WaitReadable(milliseconds); }
  int32_t Send(const void* buffer, int32_t length) override { return socket_.Send(buffer, length); }

  // Gives the acceptor direct access, so InetSocketAcceptor::Accept can fill this socket in place.
  InetSocket& Socket() { return socket_; }

 private:
  InetSocket socket_;
};

// The same four forwards as DataTransportTCP, over an InetSocketConnector, which also resolves
// addresses and connects.
class DataTransportConnectorTCP : public DataTransportConnector {
 public:
  void Close() override { socket_.Close(); }
  int32_t Receive(void* buffer, int32_t length) override { return socket_.Receive(buffer, length); }
  int WaitReadable(uint32_t milliseconds) override { return socket_.WaitReadable(milliseconds); }
  int32_t Send(const void* buffer, int32_t length) override { return socket_.Send(buffer, length); }
  bool ConnectTo(const char* text, uint16_t port) override { return socket_.ConnectTo(text, port); }
  bool Connect(const InetAddress& address) override { return socket_.Connect(address); }

 private:
  InetSocketConnector socket_;
};

// Owns the listening socket. It is not a DataTransport itself: each accepted connection comes back
// as a separate DataTransportTCP.
class DataTransportAcceptorTCP : public DataTransportAcceptor {
 public:
  bool Listen(uint16_t port, const InetAddress* address) override { return socket_.Listen(port, address); }
  std::unique_ptr<DataTransport> Accept(InetAddress* peer) override;
  void Close() override { socket_.Close(); }
  // Forwards to InetSocketAcceptor::LocalPort, which also reports the port picked when Listen was
  // given port 0.
  uint16_t GetLocalPort() const override { return socket_.LocalPort(); }

 private:
  InetSocketAcceptor socket_;
};

// Stateless: each call makes a new object that the caller owns through the returned unique_ptr.
class DataTransportFactoryTCP : public DataTransportFactory {
 public:
  std::unique_ptr<DataTransport> NewTransport() override;
  std::unique_ptr<DataTransportConnector> NewConnector() override;
  std::unique_ptr<DataTransportAcceptor> NewAcceptor() override;

  // The process-wide factory, made on first use.
  static DataTransportFactory& Instance();
};

}  // namespace kestrune
