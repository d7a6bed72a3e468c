// Holder of an event handle made by its owner (CreateEventHandle): the holder closes it when
// destroyed. A null handle is allowed; then Set/Reset do nothing and Wait reports kWaitError.
// Any thread may Set, Reset and Wait.
#pragma once

#include <cstdint>

#include "foundation/EventObject.h"

class Win32Event {
 public:
  explicit Win32Event(EventHandle handle = nullptr) : m_handle(handle) {}
  // Convenience for the usual case: creates the event itself.
  Win32Event(bool manualReset, bool initialState) : m_handle(CreateEventHandle(manualReset, initialState)) {}
  ~Win32Event() { CloseEventHandle(m_handle); }
  Win32Event(const Win32Event&) = delete;
  Win32Event& operator=(const Win32Event&) = delete;

  [[nodiscard]] EventHandle GetHandle() const { return m_handle; }
  void Set() {
    if (m_handle != nullptr) m_handle->Set();
  }
  void Reset() {
    if (m_handle != nullptr) m_handle->Reset();
  }
  // kWaitReady, kWaitTimeout, or kWaitError for a null handle.
  [[nodiscard]] WaitCode Wait(uint32_t timeoutMs) { return m_handle != nullptr ? m_handle->Wait(timeoutMs) : kWaitError; }

 private:
  EventHandle m_handle;
};
