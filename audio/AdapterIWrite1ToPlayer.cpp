/*
 * Forwards written bytes to whichever player is set. Between StartCounting and StopCounting, it
 * adds their sizes to a count that GetRate divides by the elapsed ticks.
 */
#include "audio/AdapterIWrite1ToPlayer.h"

namespace kestrune {

bool AdapterIWrite1ToPlayer::Write(const void* data, uint32_t size) {
  IMp3Player3* player = player_.load(std::memory_order_acquire);
  if (player == nullptr) return false;
  // Bytes written while not counting still reach the player but are not counted.
  if (counting_.load(std::memory_order_acquire)) {
    byteCount_.fetch_add(size, std::memory_order_relaxed);
  }
  return player->Write(data, size);
}

void AdapterIWrite1ToPlayer::StartCounting() {
  byteCount_.store(0, std::memory_order_relaxed);
  startTick_.store(ticks_(), std::memory_order_relaxed);
  running_.store(true, std::memory_order_relaxed);
  // Stored last with release, so a Write or GetRate that reads counting_ as true also sees the
  // zeroed count and the new start tick.
  counting_.store(true, std::memory_order_release);
}

void AdapterIWrite1ToPlayer::StopCounting() {
  byteCount_.store(0, std::memory_order_relaxed);
  running_.store(false, std::memory_order_relaxed);
  counting_.store(false, std::memory_order_release);
  endTick_.store(ticks_(), std::memory_order_relaxed);
}

double AdapterIWrite1ToPlayer::GetRate() const {
  const uint64_t bytes = byteCount_.load(std::memory_order_relaxed);
  if (!counting_.load(std::memory_order_acquire) || bytes == 0) return 0.0;
  uint32_t end = endTick_.load(std::memory_order_relaxed);
  if (running_.load(std::memory_order_relaxed)) end = ticks_();
  // Unsigned difference: right across the 49-day wrap of the tick counter.
  const uint32_t elapsedMs = end - startTick_.load(std::memory_order_relaxed);
  if (elapsedMs == 0) return 0.0;
  // Bits per millisecond equal kbit/s: 16000 bytes over 1000 ms give 128.0.
  return static_cast<double>(bytes) * 8.0 / static_cast<double>(elapsedMs);
}

}  // namespace kestrune
