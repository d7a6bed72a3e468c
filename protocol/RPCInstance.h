// What the RPC client's read loop talks to: the decoded server messages (IClient) plus the
// connection hooks, and the connection's particulars handed over when it starts.
// All hooks run on the connection thread, except Cancel, which comes from the stopping thread
// and must not block.
#pragma once

#include <cstdint>

#include "protocol/IClient.h"

namespace kestrune {

class IReadDevice;
class IServer;

class RPCInstance : public IClient {
 public:
  virtual void OnConnectInit() = 0;
  // The connection is up; false ends it at once.
  virtual bool OnConnect() = 0;
  virtual void OnConnectFailed() = 0;
  virtual void OnConnectionRefused() = 0;
  virtual void OnConnectionLost() = 0;
  // Nothing arrived within the read loop's wait.
  virtual void OnIdle() = 0;

  // A connection starts: its reading side, peer and request encoder.
  virtual void SetConnection(IReadDevice* device, uint32_t peerAddress, uint16_t peerPort, IServer* encoder) = 0;
  virtual void SetSeeds(uint32_t decoderSeed, uint32_t encoderSeed) = 0;
  // The connection has ended (lost or stopped): forget peer and seeds.
  virtual void ClearConnection() = 0;
  // The connection is being stopped: end any wait the instance is in.
  virtual void Cancel() = 0;
  // A new attempt starts: waits may block again.
  virtual void Reset() = 0;
};

}  // namespace kestrune
