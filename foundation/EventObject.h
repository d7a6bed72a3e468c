// The kernel event that the event holders wrap: a signalled/clear state with manual or
// automatic reset. Set wakes every waiter (manual reset) or exactly one waiter, which clears
// the state again (auto reset). Any thread may call every operation; none throws.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/WaitCode.h"

namespace kestrune {

class EventObject {
 public:
  EventObject(bool initialState, bool manualReset) : signalled_(initialState), manualReset_(manualReset) {}
  EventObject(const EventObject&) = delete;
  EventObject& operator=(const EventObject&) = delete;

  void Set();
  void Reset();
  // Waits up to `timeoutMs` (kInfiniteMs: without limit) for the signalled state; an
  // auto-reset event is cleared by the wait that sees it. kWaitReady or kWaitTimeout.
  [[nodiscard]] WaitCode Wait(uint32_t timeoutMs);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool signalled_;
  const bool manualReset_;
};

// What the platform calls an event handle: created by its owner, closed by its holder.
using EventHandle = EventObject*;

// Creates a new event; close it with CloseEventHandle (or hand it to a Win32Event). Null when
// memory runs out.
[[nodiscard]] EventHandle CreateEventHandle(bool manualReset, bool initialState);
// Destroys the event; null is allowed. No thread may still be waiting on it.
void CloseEventHandle(EventHandle handle);

}  // namespace kestrune
