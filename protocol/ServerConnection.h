// The server's end of one protocol connection: runs the server side of the handshake on an
// accepted transport, seeds both keystreams, then reads client requests into an
// IServerHandler and writes server messages through Client().
// Failures: a HandshakeResult from Start; ReadNext reports a broken or malformed connection
// as kWaitError, after which the connection is of no further use.
// Threads: Start and ReadNext on the connection's own thread; Client() from any thread
// (each message is written whole under the socket's write lock); Close from any thread,
// which ends a pending Start or ReadNext.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "protocol/ClientEnc.h"
#include "protocol/DataTransport.h"
#include "protocol/Handshake.h"
#include "protocol/IServer.h"
#include "protocol/ServerDec.h"
#include "protocol/TCPSocket.h"

namespace kestrune {

class ServerConnection {
 public:
  ServerConnection() = default;
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Runs the handshake on `transport` with `serverSeed`, or a random one when none is given.
  // On success the transport belongs to the connection; otherwise it is closed.
  HandshakeResult Start(std::unique_ptr<DataTransport> transport);
  HandshakeResult Start(std::unique_ptr<DataTransport> transport, uint32_t serverSeed);

  // Waits up to `milliseconds` for a request and hands it to `handler`: kWaitReady when one
  // was handled, kWaitTimeout when none came, kWaitError when the connection broke, a
  // request was malformed or over-long, or the handler returned false.
  int ReadNext(IServerHandler& handler, uint32_t milliseconds);
  // The two halves of ReadNext, for a server that times the reading of a request: waits up to
  // `milliseconds` for its first byte (a wait code), then reads it whole into `handler`
  // (false as kWaitError above).
  int WaitRequest(uint32_t milliseconds);
  [[nodiscard]] bool ReadRequest(IServerHandler& handler);

  // The server messages of this connection.
  ClientEnc& Client() { return encoder_; }
  HandshakeSeeds Seeds() const { return seeds_; }

  // Shuts the connection down; any thread.
  void Close();

 private:
  HandshakeResult Handshake(const std::shared_ptr<DataTransport>& transport, const uint32_t* serverSeed);

  TCPSocket socket_{false};
  ClientEnc encoder_{socket_};
  ServerDec decoder_;
  HandshakeSeeds seeds_;
  std::mutex mutex_;
  std::shared_ptr<DataTransport> transport_;
  bool closed_ = false;
};

}  // namespace kestrune
