// Hands queued IClient2 calls to the window thread: puts each message into the client message
// queue and posts the window side's notification. Without a registered window side, Write
// refuses (the caller releases the message and the call is lost; the connection goes on).
// Write on producing threads; Register on the window thread. After Register returns, no Write
// is still using the previous queue or notifier, so they may be destroyed.
#pragma once

#include <mutex>

#include "foundation/Win32Queue4T.h"
#include "protocol/IClient2WriteMsg.h"

namespace kestrune {

using Client2MsgQueue = Win32Queue4T<Client2Msg*>;

class Client2WriteMsg : public IClient2WriteMsg {
 public:
  // Both null unregisters.
  void Register(Client2MsgQueue* queue, IClientNotify* window);
  [[nodiscard]] bool IsRegistered() const;

  [[nodiscard]] bool Write(Client2Msg* message) override;

 private:
  mutable std::mutex lock_;
  Client2MsgQueue* queue_ = nullptr;
  IClientNotify* window_ = nullptr;
};

}  // namespace kestrune
