#include "protocol/KestruneRPCCli.h"

namespace kestrune {

KestruneRPCCli::KestruneRPCCli(ClientDispatcher& dispatcher, uint32_t readWaitMs)
    : RPCClient(readWaitMs, dispatcher) {}

KestruneRPCCli::~KestruneRPCCli() { ShutdownWorker(); }

KestruneRPCCli& KestruneRPCCli::Instance() {
  // The dispatcher is never destroyed, so it outlives this client whatever the exit order.
  static KestruneRPCCli client(ClientDispatcher::Instance());
  return client;
}

void KestruneRPCCli::Run() {
  // A connection thread held by the message pool is let go when the connection is stopped.
  Client2MsgEnc::AbortWaitsWhen abort(&GetInstance().CancelFlag());
  RPCClient::Run();
}

}  // namespace kestrune
