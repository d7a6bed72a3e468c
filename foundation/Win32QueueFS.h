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

namespace kestrune {

template <typename T, uint32_t N>
class Win32QueueFS {
  static_assert(N > 0, "a ring needs at least one slot");

 public:
  Win32QueueFS() = default;
  Win32QueueFS(const Win32QueueFS&) = delete;
  Win32QueueFS& operator=(const Win32QueueFS&) = delete;

  // Enables the queue; always true.
  bool Open() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = false;
    return true;
  }

  // Disables the queue and wakes every waiting thread.
  void Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

  // Adds at the tail, waiting while the ring is full; false when the queue is (or becomes)
  // closed before the item could be added.
  [[nodiscard]] bool Put(T item) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (closed_) return false;
      if (count_ < N) {
        slots_[write_] = item;
        write_ = (write_ + 1) % N;
        ++count_;
        notEmpty_.notify_one();
        return true;
      }
      notFull_.wait(hold);
    }
  }

  // Takes from the head, waiting without limit while the queue is empty and open; false only
  // when the queue is closed and empty.
  [[nodiscard]] bool Get(T& item) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (count_ > 0) {
        item = slots_[read_];
        read_ = (read_ + 1) % N;
        --count_;
        notFull_.notify_one();
        return true;
      }
      if (closed_) return false;
      notEmpty_.wait(hold);
    }
  }

  // Empties the ring (the items themselves are the caller's) and wakes blocked putters.
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    read_ = write_ = count_ = 0;
    notFull_.notify_all();
    if (closed_) notEmpty_.notify_all();
  }

  [[nodiscard]] uint32_t GetCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }
  [[nodiscard]] bool IsClosed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return closed_;
  }

 private:
  T slots_[N] = {};
  uint32_t read_ = 0;
  uint32_t write_ = 0;
  uint32_t count_ = 0;
  bool closed_ = true;
  mutable std::mutex lock_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
};

}  // namespace kestrune
