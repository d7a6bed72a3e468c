
namespace kestrune {

// Where queued IClient2 calls go: IClient2WriteMsg takes one message (false: not taken, the
// caller releases it); IClientNotify is the window side's "a message is waiting" signal.
// Write is called on the producing thread. PostClientNotification may come from any thread,
// must not block, and may be called once per message: implementations coalesce (one wake
// drains everything queued by then).
#pragma once

class Client2Msg;

class IClient2WriteMsg {
 public:
  virtual ~IClient2WriteMsg() = default;
  [[nodiscard]] virtual bool Write(Client2Msg* message) = 0;
};

class IClientNotify {
 public:
  virtual ~IClientNotify() = default;
  virtual void PostClientNotification() = 0;
};

}  // namespace kestrune
