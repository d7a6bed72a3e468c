// The bounded byte pipe between the thread that produces compressed audio (connection or
// local file source) and the decode thread: eight 1024-byte blocks that cycle between a free
// and a full queue, so at most 8 KB wait and a full pipe blocks the producer.
//
// Write runs on the producing thread, Read on the decode thread, Open and Close on the
// controlling thread. Write reports a closed pipe with false; Read returns the bytes it
// could deliver (fewer than asked, down to 0, once the pipe is closed and drained).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/Win32QueueFS.h"

namespace kestrune {

class QueueReader2 {
 public:
  static constexpr uint32_t kBlockBytes = 1024;
  static constexpr unsigned kBlockCount = 8;

  struct DataBlock {
    uint32_t count = 0;
    uint8_t data[kBlockBytes] = {};
  };

  QueueReader2() = default;
  ~QueueReader2() { Close(); }
  QueueReader2(const QueueReader2&) = delete;
  QueueReader2& operator=(const QueueReader2&) = delete;

  // Empties the pipe and opens it with all eight blocks free. Always true.
  [[nodiscard]] bool Open();
  // Wakes a writer waiting for a free block and a reader waiting for data. Blocks already
  // full are still delivered to the reader; new writes fail.
  void Close();
  [[nodiscard]] bool Write(const void* data, uint32_t size);
  [[nodiscard]] uint32_t Read(void* buffer, uint32_t size);
  [[nodiscard]] bool IsOpen() const { return open_.load(std::memory_order_acquire); }

 private:
  std::array<DataBlock, kBlockCount> blocks_{};
  Win32QueueFS<DataBlock*, kBlockCount - 1> full_;
  Win32QueueFS<DataBlock*, kBlockCount> free_;
  DataBlock* reading_ = nullptr;
  uint32_t readPos_ = 0;
  std::atomic<bool> open_{false};
  std::mutex writeMutex_;  // one writer at a time; Open waits for it
};

}  // namespace kestrune
