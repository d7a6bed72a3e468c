/*
 * Takes an accepted transport, keeps it under the mutex so that Close can reach it from any
 * thread, and runs the server side of the handshake. Only when the handshake succeeds are both
 * scramblers seeded and the transport attached to the socket. Reading then goes through the
 * socket's wait and the request decoder.
 */
#include "protocol/ServerConnection.h"

namespace kestrune {

HandshakeResult ServerConnection::Start(std::unique_ptr<DataTransport> transport) {
  return Handshake(std::shared_ptr<DataTransport>(std::move(transport)), nullptr);
}

HandshakeResult ServerConnection::Start(std::unique_ptr<DataTransport> transport, uint32_t serverSeed) {
  return Handshake(std::shared_ptr<DataTransport>(std::move(transport)), &serverSeed);
}

HandshakeResult ServerConnection::Handshake(const std::shared_ptr<DataTransport>& transport,
                                            const uint32_t* serverSeed) {
  if (!transport) return HandshakeResult::kExchangeFailed;
  {
    std::lock_guard lock(mutex_);
    transport_ = transport;
    // Storing transport_ before this check covers both orders: a Close that came earlier is
    // applied here, and a later Close finds the transport stored.
    if (closed_) transport->Close();  // closed before it started: the handshake fails at once
  }
  HandshakeSeeds seeds;
  const HandshakeResult result =
      serverSeed != nullptr ? ServerHandshake(*transport, *serverSeed, seeds) : ServerHandshake(*transport, seeds);
  if (result != HandshakeResult::kSuccess) {
    transport->Close();
    return result;
  }
  seeds_ = seeds;
  // The seeds cross over, so the server's decoder uses the client's encoder seed.
  encoder_.Scrambler().Seed(seeds.decoderSeed);  // the client decodes what the server encodes
  decoder_.Scrambler().Seed(seeds.encoderSeed);
  socket_.Attach(transport);
  return HandshakeResult::kSuccess;
}

int ServerConnection::ReadNext(IServerHandler& handler, uint32_t milliseconds) {
  const int waited = WaitRequest(milliseconds);
  if (waited != kWaitReady) return waited;
  // A decode or handler failure becomes kWaitError, the same code as a broken connection.
  return ReadRequest(handler) ? kWaitReady : kWaitError;
}

int ServerConnection::WaitRequest(uint32_t milliseconds) { return socket_.Wait(milliseconds); }

bool ServerConnection::ReadRequest(IServerHandler& handler) { return decoder_.DecodeNext(socket_, handler); }

void ServerConnection::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (transport_) transport_->Close();
}

}  // namespace kestrune
