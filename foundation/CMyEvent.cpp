#include "foundation/CMyEvent.h"

CMyEvent::CMyEvent(bool initialState, bool manualReset, const char* /*name*/)
    : m_handle(CreateEventHandle(manualReset, initialState)) {}

CMyEvent::~CMyEvent() { CloseEventHandle(m_handle); }

void CMyEvent::Set() {
  if (m_handle != nullptr) m_handle->Set();
}

void CMyEvent::Reset() {
  if (m_handle != nullptr) m_handle->Reset();
}

bool CMyEvent::Wait(uint32_t timeoutMs) { return m_handle != nullptr && m_handle->Wait(timeoutMs) == kWaitReady; }
