/*
 * Builds TCP transports. Each New call returns a fresh, unconnected object, and Accept fills a new
 * transport's socket from the listening socket.
 */
#include "protocol/DataTransportTCP.h"

namespace kestrune {

std::unique_ptr<DataTransport> DataTransportAcceptorTCP::Accept(InetAddress* peer) {
  auto transport = std::make_unique<DataTransportTCP>();
  // On failure the new transport, with its unused socket, is destroyed when it leaves scope, and
  // null is returned.
  if (!socket_.Accept(transport->Socket(), peer)) return nullptr;
  return transport;
}

std::unique_ptr<DataTransport> DataTransportFactoryTCP::NewTransport() {
  return std::make_unique<DataTransportTCP>();
}

std::unique_ptr<DataTransportConnector> DataTransportFactoryTCP::NewConnector() {
  return std::make_unique<DataTransportConnectorTCP>();
}

std::unique_ptr<DataTransportAcceptor> DataTransportFactoryTCP::NewAcceptor() {
  return std::make_unique<DataTransportAcceptorTCP>();
}

DataTransportFactory& DataTransportFactoryTCP::Instance() {
  // Constructed once, on the first call (thread-safe in C++11), and destroyed at process exit.
  static DataTransportFactoryTCP factory;
  return factory;
}

}  // namespace kestrune
