// The window side of the client message queue for programs without windows (tools, tests,
// benchmarks): owns the queue and a "main" thread that, whenever notified, drains the queue
// and runs each message on the target IClient2 there. Notifications coalesce: one wake drains
// everything queued by then, so a burst of replies costs a handful of wakes, not one each.
// The target's calls arrive on the pump's thread, one at a time, in the order queued.
// Failures: Start returns false when already started or the thread cannot be made.
// Threads: Start, Stop, Pause and Resume from one controlling thread (not the pump's own);
// PostClientNotification from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "foundation/Win32Event.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/Client2WriteMsg.h"

namespace kestrune {

class HeadlessClientPump : public IClientNotify {
 public:
  explicit HeadlessClientPump(IClient2& target);
  ~HeadlessClientPump() override;
  HeadlessClientPump(const HeadlessClientPump&) = delete;
  HeadlessClientPump& operator=(const HeadlessClientPump&) = delete;

  // Opens the queue, registers it with `dispatcher` and starts the pump thread.
  [[nodiscard]] bool Start(ClientDispatcher& dispatcher);
  // Unregisters, ends the thread and releases whatever is still queued, unrun.
  void Stop();

  // While paused the thread leaves the queue alone (as a busy window thread would).
  void Pause() { paused_.store(true); }
  void Resume();

  void PostClientNotification() override;

  Client2MsgQueue& Queue() { return queue_; }
  uint64_t GetWakeCount() const { return wakes_.load(); }
  uint64_t GetDispatchCount() const { return dispatched_.load(); }

 private:
  void ThreadBody();

  IClient2& target_;
  ClientDispatcher* dispatcher_ = nullptr;
  Client2MsgQueue queue_{0, Client2MsgQueue::kNoLimit};
  Win32Event wake_{false, false};  // auto-reset: posts while it is set fold into one wake
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> notified_{false};  // a wake is due; cleared before each drain
  std::atomic<uint64_t> wakes_{0};
  std::atomic<uint64_t> dispatched_{0};
};

}  // namespace kestrune
