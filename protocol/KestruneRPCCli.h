// The player's RPC client: the connection to the logger server, with the read loop waiting in
// 5-second slices, decoded replies forwarded to a ClientDispatcher for the window thread, and
// requests sent through GetEncoder(). One process-wide instance (Instance()) serves the whole
// player; tests and tools may make their own over their own dispatcher.
// Failures and threads: see TCPClientBase and RPCClient. Stopping never waits for the window
// thread: a connection thread held by the message pool or the audio gate is let go.
#pragma once

#include <cstdint>

#include "protocol/ClientDec.h"
#include "protocol/KestruneRPCCliInst.h"
#include "protocol/RPCClient.h"
#include "protocol/ServerEnc.h"

namespace kestrune {

class KestruneRPCCli : public RPCClient<KestruneRPCCliInst, ClientDec, ServerEnc> {
 public:
  static constexpr uint32_t kReadWaitMs = 5000;
  static constexpr uint16_t kDefaultPort = 9020;

  explicit KestruneRPCCli(ClientDispatcher& dispatcher, uint32_t readWaitMs = kReadWaitMs);
  ~KestruneRPCCli() override;

  // The process-wide client over ClientDispatcher::Instance(), made on first use and destroyed
  // at exit (which stops its connection).
  static KestruneRPCCli& Instance();

  void Run() override;

  // See KestruneRPCCliInst.
  void RequestStartAudio() { GetInstance().RequestStartAudio(); }
  void RequestStopAudio() { GetInstance().RequestStopAudio(); }
  uint32_t GetIndexItemCount() { return GetInstance().GetIndexItemCount(); }
};

}  // namespace kestrune
