// The sound device of a machine without one: it takes PCM at the real-time rate of the format
// and throws it away, keeping a device buffer of 100 ms like a sound card would, so that the
// player is paced and reports positions exactly as with real hardware.
#pragma once

#include <chrono>

#include "audio/PcmOutput.h"

namespace kestrune {

class NullPcmOutput final : public PcmOutput {
 public:
  [[nodiscard]] bool Open(unsigned rate, unsigned channels) override;
  void Close() override;
  long Write(const int16_t* samples, unsigned long frames) override;
  unsigned long Delay() override;
  void WaitWritable(int wakeFd, int timeoutMs) override;
  void Drop() override;
  [[nodiscard]] unsigned long ChunkFrames() const override { return chunkFrames_; }

 private:
  using Clock = std::chrono::steady_clock;
  // Frames of the device buffer that are still to be heard at `now`.
  unsigned long Pending(Clock::time_point now) const;

  unsigned rate_ = 0;
  unsigned long bufferFrames_ = 0;
  unsigned long chunkFrames_ = 0;
  // The buffer drains in real time from `drainStart_` on, holding `queued_` frames then.
  Clock::time_point drainStart_{};
  unsigned long queued_ = 0;
};

}  // namespace kestrune
