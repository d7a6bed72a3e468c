#include "foundation/InstanceList.h"

InstanceLink::InstanceLink(InstanceList& list) : m_list(list) {
  std::lock_guard<std::mutex> hold(m_list.lock);
  m_next = m_list.head;
  if (m_next != nullptr) m_next->m_prev = this;
  m_list.head = this;
  ++m_list.count;
}

InstanceLink::~InstanceLink() {
  std::lock_guard<std::mutex> hold(m_list.lock);
  if (m_prev != nullptr) {
    m_prev->m_next = m_next;
  } else {
    m_list.head = m_next;
  }
  if (m_next != nullptr) m_next->m_prev = m_prev;
  --m_list.count;
}
