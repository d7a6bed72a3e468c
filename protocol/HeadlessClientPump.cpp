#include "protocol/HeadlessClientPump.h"

#include <system_error>

namespace kestrune {

HeadlessClientPump::HeadlessClientPump(IClient2& target) : target_(target) {}

HeadlessClientPump::~HeadlessClientPump() { Stop(); }

bool HeadlessClientPump::Start(ClientDispatcher& dispatcher) {
  if (thread_.joinable()) return false;
  quit_.store(false);
  (void)queue_.Open();
  try {
    thread_ = std::thread([this] { ThreadBody(); });
  } catch (const std::system_error&) {
    queue_.Close();
    return false;
  }
  dispatcher_ = &dispatcher;
  dispatcher.RegisterWindow(&queue_, this);
  return true;
}

void HeadlessClientPump::Stop() {
  if (dispatcher_ != nullptr) {
    dispatcher_->RegisterWindow(nullptr, nullptr);
    dispatcher_ = nullptr;
  }
  if (thread_.joinable()) {
    quit_.store(true);
    wake_.Set();
    thread_.join();
  }
  queue_.Close();
  (void)ClientDispatcher::DiscardQueue(queue_);
}

void HeadlessClientPump::Resume() {
  paused_.store(false);
  notified_.store(true);
  wake_.Set();
}

void HeadlessClientPump::PostClientNotification() {
  // Only the first notification after a drain began needs to wake the thread; the rest would
  // find the event set already.
  if (!notified_.exchange(true)) wake_.Set();
}

void HeadlessClientPump::ThreadBody() {
  try {
    while (!quit_.load()) {
      (void)wake_.Wait(kInfiniteMs);
      if (quit_.load()) break;
      if (paused_.load()) continue;
      wakes_.fetch_add(1);
      // Drain until empty: messages queued during a drain set the event again, and a
      // further round here costs less than a wake.
      uint32_t n = 0;
      do {
        notified_.store(false);
        n = ClientDispatcher::DrainQueue(queue_, target_);
        dispatched_.fetch_add(n);
      } while (n > 0 && !quit_.load() && !paused_.load());
    }
  } catch (...) {
    // A target that throws ends the pump; what is queued is released by Stop.
  }
}

}  // namespace kestrune
