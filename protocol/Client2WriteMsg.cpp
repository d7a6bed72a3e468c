#include "protocol/Client2WriteMsg.h"

namespace kestrune {

void Client2WriteMsg::Register(Client2MsgQueue* queue, IClientNotify* window) {
  std::lock_guard hold(lock_);
  if (queue == nullptr || window == nullptr) {
    queue_ = nullptr;
    window_ = nullptr;
    return;
  }
  queue_ = queue;
  window_ = window;
}

bool Client2WriteMsg::IsRegistered() const {
  std::lock_guard hold(lock_);
  return window_ != nullptr;
}

bool Client2WriteMsg::Write(Client2Msg* message) {
  // Held across Put and Post (neither waits) so that unregistering waits for a Write in flight.
  std::lock_guard hold(lock_);
  if (window_ == nullptr || message == nullptr) return false;
  if (!queue_->Put(message)) return false;
  window_->PostClientNotification();
  return true;
}

}  // namespace kestrune
