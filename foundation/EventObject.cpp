#include "foundation/EventObject.h"

#include <chrono>
#include <new>

#include "foundation/TickCount.h"

void EventObject::Set() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_signalled = true;
  // Notify under the lock: a waiter that wakes may destroy the event at once (a thread's
  // finished event), so nothing here may touch it after the unlock.
  if (m_manualReset) {
    m_changed.notify_all();
  } else {
    m_changed.notify_one();
  }
}

void EventObject::Reset() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_signalled = false;
}

WaitCode EventObject::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(m_lock);
  if (timeoutMs == kInfiniteMs) {
    m_changed.wait(hold, [this] { return m_signalled; });
  } else if (!m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; })) {
    return kWaitTimeout;
  }
  if (!m_manualReset) m_signalled = false;
  return kWaitReady;
}

EventHandle CreateEventHandle(bool manualReset, bool initialState) {
  return new (std::nothrow) EventObject(initialState, manualReset);
}

void CloseEventHandle(EventHandle handle) { delete handle; }
