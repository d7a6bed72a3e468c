// A blocking queue over a linked list with an optional limit. Get takes an item only while
// more than `lowMark` are queued, Put adds only while fewer than `maxCount` are (the defaults,
// 0 and no limit, make Put never wait). Emptied nodes go to a spare list and are reused, so
// after warm-up a Put allocates nothing.
//
// Built closed: the owner opens it before use and closes it to release blocked threads. After
// Close no Put succeeds and getters still receive what is queued, then false. Destroying the
// queue destroys the items still in it (for pointers: the pointers, not what they point to).
// Any thread may call every operation; no operation holds the lock while waiting. Nothing
// throws: a node that cannot be allocated, or an item that throws while being copied in,
// makes Put fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "foundation/TickCount.h"

template <typename T>
class Win32Queue4T {
 public:
  static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

  explicit Win32Queue4T(uint32_t lowMark = 0, uint32_t maxCount = kNoLimit) : m_lowMark(lowMark), m_maxCount(maxCount) {}
  ~Win32Queue4T() {
    FreeList(m_head, true);
    FreeList(m_spare, false);
  }
  Win32Queue4T(const Win32Queue4T&) = delete;
  Win32Queue4T& operator=(const Win32Queue4T&) = delete;

  // Enables the queue; always true.
  bool Open() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = false;
    return true;
  }

  // Disables the queue and wakes every waiting thread.
  void Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = true;
    m_notEmpty.notify_all();
    m_notFull.notify_all();
  }

  // Adds at the tail, waiting while the limit is reached; false when the queue is closed (at
  // entry, or while waiting) or no node can be had.
  [[nodiscard]] bool Put(T item) {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      if (m_closed) return false;
      if (m_count < m_maxCount) break;
      m_notFull.wait(hold);
    }
    Node* node = m_spare;
    if (node != nullptr) {
      m_spare = node->next;
    } else {
      node = new (std::nothrow) Node;
      if (node == nullptr) return false;
    }
    try {
      std::construct_at(&node->item, std::move(item));
    } catch (...) {
      node->next = m_spare;
      m_spare = node;
      return false;
    }
    node->next = nullptr;
    if (m_tail != nullptr) {
      m_tail->next = node;
    } else {
      m_head = node;
    }
    m_tail = node;
    ++m_count;
    m_notEmpty.notify_one();
    return true;
  }

  // Takes from the head, waiting at most `timeoutMs` in all (kInfiniteMs: without limit; 0
  // still makes one attempt). False with `timedOut` set when the time ran out; false with it
  // clear when the queue is closed and has nothing to take.
  [[nodiscard]] bool Get(T& item, uint32_t timeoutMs, bool& timedOut) {
    timedOut = false;
    const uint32_t startMs = GetTickCountMs();
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      if (m_count > m_lowMark) {
        Node* node = m_head;
        m_head = node->next;
        if (m_head == nullptr) m_tail = nullptr;
        --m_count;
        item = std::move(node->item);
        std::destroy_at(&node->item);
        node->next = m_spare;
        m_spare = node;
        m_notFull.notify_one();
        return true;
      }
      if (m_closed) return false;
      if (timeoutMs == kInfiniteMs) {
        m_notEmpty.wait(hold);
        continue;
      }
      // Wrap-safe: the tick counter is only ever compared as an unsigned difference.
      const uint32_t elapsedMs = GetTickCountMs() - startMs;
      if (elapsedMs >= timeoutMs) {
        timedOut = true;
        return false;
      }
      m_notEmpty.wait_for(hold, std::chrono::milliseconds(timeoutMs - elapsedMs));
    }
  }

  [[nodiscard]] uint32_t GetCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_count;
  }
  [[nodiscard]] bool IsClosed() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_closed;
  }

 private:
  struct Node {
    Node() {}
    ~Node() {}
    Node* next = nullptr;
    union {
      T item;  // alive only while the node is in the queue, not on the spare list
    };
  };

  static void FreeList(Node* node, bool itemsAlive) {
    while (node != nullptr) {
      Node* next = node->next;
      if (itemsAlive) std::destroy_at(&node->item);
      delete node;
      node = next;
    }
  }

  const uint32_t m_lowMark;
  const uint32_t m_maxCount;
  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  Node* m_spare = nullptr;
  uint32_t m_count = 0;
  bool m_closed = true;
  mutable std::mutex m_lock;
  std::condition_variable m_notEmpty;
  std::condition_variable m_notFull;
};
