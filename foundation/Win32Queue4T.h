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

namespace kestrune {

template <typename T>
class Win32Queue4T {
 public:
  static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

  explicit Win32Queue4T(uint32_t lowMark = 0, uint32_t maxCount = kNoLimit) : lowMark_(lowMark), maxCount_(maxCount) {}
  ~Win32Queue4T() {
    FreeList(head_, true);
    FreeList(spare_, false);
  }
  Win32Queue4T(const Win32Queue4T&) = delete;
  Win32Queue4T& operator=(const Win32Queue4T&) = delete;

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

  // Adds at the tail, waiting while the limit is reached; false when the queue is closed (at
  // entry, or while waiting) or no node can be had.
  [[nodiscard]] bool Put(T item) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (closed_) return false;
      if (count_ < maxCount_) break;
      notFull_.wait(hold);
    }
    Node* node = spare_;
    if (node != nullptr) {
      spare_ = node->next;
    } else {
      node = new (std::nothrow) Node;
      if (node == nullptr) return false;
    }
    try {
      std::construct_at(&node->item, std::move(item));
    } catch (...) {
      node->next = spare_;
      spare_ = node;
      return false;
    }
    node->next = nullptr;
    if (tail_ != nullptr) {
      tail_->next = node;
    } else {
      head_ = node;
    }
    tail_ = node;
    ++count_;
    notEmpty_.notify_one();
    return true;
  }

  // Takes from the head, waiting at most `timeoutMs` in all (kInfiniteMs: without limit; 0
  // still makes one attempt). False with `timedOut` set when the time ran out; false with it
  // clear when the queue is closed and has nothing to take.
  [[nodiscard]] bool Get(T& item, uint32_t timeoutMs, bool& timedOut) {
    timedOut = false;
    const uint32_t startMs = GetTickCountMs();
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (count_ > lowMark_) {
        Node* node = head_;
        head_ = node->next;
        if (head_ == nullptr) tail_ = nullptr;
        --count_;
        item = std::move(node->item);
        std::destroy_at(&node->item);
        node->next = spare_;
        spare_ = node;
        notFull_.notify_one();
        return true;
      }
      if (closed_) return false;
      if (timeoutMs == kInfiniteMs) {
        notEmpty_.wait(hold);
        continue;
      }
      // Wrap-safe: the tick counter is only ever compared as an unsigned difference.
      const uint32_t elapsedMs = GetTickCountMs() - startMs;
      if (elapsedMs >= timeoutMs) {
        timedOut = true;
        return false;
      }
      notEmpty_.wait_for(hold, std::chrono::milliseconds(timeoutMs - elapsedMs));
    }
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

  const uint32_t lowMark_;
  const uint32_t maxCount_;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* spare_ = nullptr;
  uint32_t count_ = 0;
  bool closed_ = true;
  mutable std::mutex lock_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
};

}  // namespace kestrune
