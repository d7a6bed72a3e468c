#include "foundation/EventObject.h"

#include <chrono>
#include <new>

#include "foundation/TickCount.h"

namespace kestrune {

void EventObject::Set() {
  std::lock_guard<std::mutex> hold(lock_);
  signalled_ = true;
  // Notify under the lock: a waiter that wakes may destroy the event at once (a thread's
  // finished event), so nothing here may touch it after the unlock.
  if (manualReset_) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void EventObject::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  signalled_ = false;
}

WaitCode EventObject::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  if (timeoutMs == kInfiniteMs) {
    changed_.wait(hold, [this] { return signalled_; });
  } else if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; })) {
    return kWaitTimeout;
  }
  if (!manualReset_) signalled_ = false;
  return kWaitReady;
}

EventHandle CreateEventHandle(bool manualReset, bool initialState) {
  return new (std::nothrow) EventObject(initialState, manualReset);
}

void CloseEventHandle(EventHandle handle) { delete handle; }

}  // namespace kestrune
