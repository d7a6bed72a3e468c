// An event that creates and owns its kernel event: manual or auto reset, with waits that
// time out. Any thread may Set, Reset and Wait; none throws.
#pragma once

#include <cstdint>

#include "foundation/EventObject.h"

namespace kestrune {

class CMyEvent {
 public:
  // `name` is accepted for the platform's sake; events here are never shared by name.
  CMyEvent(bool initialState, bool manualReset, const char* name = nullptr);
  ~CMyEvent();
  CMyEvent(const CMyEvent&) = delete;
  CMyEvent& operator=(const CMyEvent&) = delete;

  void Set();
  void Reset();
  // True when the event was signalled within `timeoutMs` (kInfiniteMs waits without limit);
  // false on time-out, or when the event could not be created.
  [[nodiscard]] bool Wait(uint32_t timeoutMs);
  [[nodiscard]] EventHandle GetHandle() const { return handle_; }

 private:
  EventHandle handle_;
};

}  // namespace kestrune
