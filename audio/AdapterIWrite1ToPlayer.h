// The audio sink through which compressed bytes reach the player during playback, counting
// them for the data-rate display. Write runs on the producing thread; the counters are set
// and the rate read on the window thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "audio/IMp3Player3.h"
#include "foundation/IWrite1.h"
#include "foundation/TickCount.h"

namespace kestrune {

class AdapterIWrite1ToPlayer final : public IWrite1 {
 public:
  // The millisecond tick counter the rate is measured with (wrapping at 32 bits).
  using TickSource = std::function<uint32_t()>;

  explicit AdapterIWrite1ToPlayer(IMp3Player3* player = nullptr, TickSource ticks = &GetTickCountMs)
      : player_(player), ticks_(std::move(ticks)) {}

  void SetPlayer(IMp3Player3* player) { player_.store(player, std::memory_order_release); }
  // False without a player or when the player refuses the bytes (stream stopped).
  [[nodiscard]] bool Write(const void* data, uint32_t size) override;

  // Player start: count from 0 from now on.
  void StartCounting();
  // Player stop: the rate reads 0 until the next start.
  void StopCounting();
  // Kilobits per second since StartCounting (bits per millisecond); 0 while not counting,
  // before the first byte, or before a millisecond has passed.
  [[nodiscard]] double GetRate() const;

 private:
  std::atomic<IMp3Player3*> player_;
  const TickSource ticks_;
  std::atomic<uint64_t> byteCount_{0};
  std::atomic<uint32_t> startTick_{0};
  std::atomic<uint32_t> endTick_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> counting_{false};
};

}  // namespace kestrune
