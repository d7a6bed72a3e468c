/*
 * Holds one EventObject for its lifetime; each call tolerates the null handle that a failed
 * creation leaves.
 */
#include "foundation/CMyEvent.h"

namespace kestrune {

CMyEvent::CMyEvent(bool initialState, bool manualReset, const char* /*name*/)
    : handle_(CreateEventHandle(manualReset, initialState)) {}

CMyEvent::~CMyEvent() { CloseEventHandle(handle_); }

void CMyEvent::Set() {
  if (handle_ != nullptr) handle_->Set();
}

void CMyEvent::Reset() {
  if (handle_ != nullptr) handle_->Reset();
}

// Only kWaitReady counts; a time-out or a missing event gives false.
bool CMyEvent::Wait(uint32_t timeoutMs) { return handle_ != nullptr && handle_->Wait(timeoutMs) == kWaitReady; }

}  // namespace kestrune
