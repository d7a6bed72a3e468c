// Holder of an event handle made by its owner (CreateEventHandle): the holder closes it when
// destroyed. A null handle is allowed; then Set/Reset do nothing and Wait reports kWaitError.
// Any thread may Set, Reset and Wait.
#pragma once

#include <cstdint>

#include "foundation/EventObject.h"

namespace kestrune {

class Win32Event {
 public:
  explicit Win32Event(EventHandle handle = nullptr) : handle_(handle) {}
  // Convenience for the usual case: creates the event itself.
  Win32Event(bool manualReset, bool initialState) : handle_(CreateEventHandle(manualReset, initialState)) {}
  ~Win32Event() { CloseEventHandle(handle_); }
  Win32Event(const Win32Event&) = delete;
  Win32Event& operator=(const Win32Event&) = delete;

  [[nodiscard]] EventHandle GetHandle() const { return handle_; }
  void Set() {
    if (handle_ != nullptr) handle_->Set();
  }
  void Reset() {
    if (handle_ != nullptr) handle_->Reset();
  }
  // kWaitReady, kWaitTimeout, or kWaitError for a null handle.
  [[nodiscard]] WaitCode Wait(uint32_t timeoutMs) { return handle_ != nullptr ? handle_->Wait(timeoutMs) : kWaitError; }

 private:
  EventHandle handle_;
};

}  // namespace kestrune
