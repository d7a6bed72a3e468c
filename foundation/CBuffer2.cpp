#include "foundation/CBuffer2.h"

#include <algorithm>
#include <cstring>
#include <new>

CBuffer2::~CBuffer2() { FreeStorage(); }

void CBuffer2::FreeStorage() {
  if (m_ownsStorage) delete[] m_storage;
  m_storage = nullptr;
}

uint32_t CBuffer2::SetStorage(uint8_t* data, uint32_t capacity, bool owns) {
  if (data == nullptr) capacity = 0;
  uint32_t kept = 0;
  if (m_storage != nullptr) {
    kept = std::min(capacity, m_length);
    // The blocks may overlap (a caller shrinking or re-installing its own block).
    if (kept > 0) std::memmove(data, m_readPos, kept);
    // Re-installing the current block must not free it.
    if (data != m_storage) FreeStorage();
  }
  m_storage = data;
  m_ownsStorage = owns;
  m_capacity = capacity;
  m_readPos = data;
  m_length = kept;
  return capacity;
}

uint32_t CBuffer2::Allocate(uint32_t capacity) {
  // new[0] still gives a distinct block, so the buffer counts as having storage.
  uint8_t* block = new (std::nothrow) uint8_t[capacity];
  if (block == nullptr) return 0;
  return SetStorage(block, capacity, true);
}

uint8_t* CBuffer2::GetWritePointer() {
  if (m_storage == nullptr) return nullptr;
  if (m_readPos != m_storage) {
    if (m_length > 0) std::memmove(m_storage, m_readPos, m_length);
    m_readPos = m_storage;
  }
  return m_readPos + m_length;
}

uint32_t CBuffer2::Commit(uint32_t n) {
  // Normally GetWritePointer has just compacted and the room at the end is GetFreeSpace();
  // a Commit without it (after Consume or Clear) must still not run past the block.
  const uint32_t used = m_storage == nullptr ? 0 : static_cast<uint32_t>(m_readPos - m_storage) + m_length;
  const uint32_t taken = std::min({n, GetFreeSpace(), m_capacity - used});
  m_length += taken;
  return taken;
}

uint32_t CBuffer2::Peek(void* dst, uint32_t n) const {
  const uint32_t count = std::min(n, m_length);
  if (count > 0) std::memcpy(dst, m_readPos, count);
  return count;
}

uint32_t CBuffer2::Consume(uint32_t n) {
  const uint32_t count = std::min(n, m_length);
  m_length -= count;
  m_readPos = m_length == 0 ? m_storage : m_readPos + count;
  return m_length;
}

uint32_t CBuffer2::Read(void* dst, uint32_t n) {
  const uint32_t count = Peek(dst, n);
  if (count > 0) Consume(count);
  return count;
}
