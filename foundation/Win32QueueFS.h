// A blocking queue over a fixed ring of N slots; it never allocates. T is a pointer type in
// every use (blocks, sound buffers), so nothing large is copied under the lock.
//
// Built closed: the owner opens it before use and closes it to release blocked threads. Put
// waits while the ring is full and fails on a closed queue; Get waits while it is empty and
// open, and after Close still hands out what is queued before it fails. Any thread may call
// every operation; no operation holds the lock while waiting. Nothing throws.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

template <typename T, uint32_t N>
class Win32QueueFS {
  static_assert(N > 0, "a ring needs at least one slot");

 public:
  Win32QueueFS() = default;
  Win32QueueFS(const Win32QueueFS&) = delete;
  Win32QueueFS& operator=(const Win32QueueFS&) = delete;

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

  // Adds at the tail, waiting while the ring is full; false when the queue is (or becomes)
  // closed before the item could be added.
  [[nodiscard]] bool Put(T item) {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      if (m_closed) return false;
      if (m_count < N) {
        m_slots[m_write] = item;
        m_write = (m_write + 1) % N;
        ++m_count;
        m_notEmpty.notify_one();
        return true;
      }
      m_notFull.wait(hold);
    }
  }

  // Takes from the head, waiting without limit while the queue is empty and open; false only
  // when the queue is closed and empty.
  [[nodiscard]] bool Get(T& item) {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      if (m_count > 0) {
        item = m_slots[m_read];
        m_read = (m_read + 1) % N;
        --m_count;
        m_notFull.notify_one();
        return true;
      }
      if (m_closed) return false;
      m_notEmpty.wait(hold);
    }
  }

  // Empties the ring (the items themselves are the caller's) and wakes blocked putters.
  void Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_read = m_write = m_count = 0;
    m_notFull.notify_all();
    if (m_closed) m_notEmpty.notify_all();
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
  T m_slots[N] = {};
  uint32_t m_read = 0;
  uint32_t m_write = 0;
  uint32_t m_count = 0;
  bool m_closed = true;
  mutable std::mutex m_lock;
  std::condition_variable m_notEmpty;
  std::condition_variable m_notFull;
};
