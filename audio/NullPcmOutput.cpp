#include "audio/NullPcmOutput.h"

#include <poll.h>

#include <algorithm>

namespace kestrune {

bool NullPcmOutput::Open(unsigned rate, unsigned channels) {
  if (rate == 0 || channels == 0) return false;
  rate_ = rate;
  bufferFrames_ = std::max(1UL, static_cast<unsigned long>(rate) / 10);
  chunkFrames_ = std::max(1UL, static_cast<unsigned long>(rate) / 50);
  queued_ = 0;
  drainStart_ = Clock::now();
  return true;
}

void NullPcmOutput::Close() { queued_ = 0; }

unsigned long NullPcmOutput::Pending(Clock::time_point now) const {
  if (queued_ == 0) return 0;
  const auto elapsedUs =
      std::chrono::duration_cast<std::chrono::microseconds>(now - drainStart_).count();
  const auto heard = static_cast<unsigned long long>(elapsedUs) * rate_ / 1000000ULL;
  return heard >= queued_ ? 0 : queued_ - static_cast<unsigned long>(heard);
}

long NullPcmOutput::Write(const int16_t*, unsigned long frames) {
  const auto now = Clock::now();
  // Restarting the clock at every write keeps the arithmetic exact and lets a drained buffer
  // (an underrun) start again from now, as a sound card does after recovery.
  const unsigned long pending = Pending(now);
  const unsigned long room = bufferFrames_ - std::min(bufferFrames_, pending);
  const unsigned long taken = std::min(room, frames);
  if (taken == 0) return 0;
  queued_ = pending + taken;
  drainStart_ = now;
  return static_cast<long>(taken);
}

unsigned long NullPcmOutput::Delay() { return Pending(Clock::now()); }

void NullPcmOutput::WaitWritable(int wakeFd, int timeoutMs) {
  const unsigned long pending = Pending(Clock::now());
  // Room for one chunk comes back once that many frames have drained.
  int waitMs = 0;
  if (pending + chunkFrames_ > bufferFrames_) {
    const unsigned long needed = pending + chunkFrames_ - bufferFrames_;
    waitMs = static_cast<int>((needed * 1000 + rate_ - 1) / rate_);
  }
  if (timeoutMs >= 0) waitMs = std::min(waitMs, timeoutMs);
  pollfd fd{wakeFd, POLLIN, 0};
  (void)poll(&fd, 1, waitMs);
}

void NullPcmOutput::Drop() { queued_ = 0; }

}  // namespace kestrune
