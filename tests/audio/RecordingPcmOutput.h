// Test support: a sound device of the test's own behind WaveDevice's output factory. It keeps
// what each open of the device played, can play in real time like the null device (a sound
// card's pace, so a stalled producer really leaves it dry) or take everything at once like
// ALSA's file plugin, and can be held: while held it takes nothing, like a card that has
// stopped fetching. The test waits on its events (a frame count reached, the device dry).
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/NullPcmOutput.h"
#include "audio/WaveDevice.h"

using namespace kestrune;

namespace audiotest {

class PcmRecording {
 public:
  // Installs the device for device -1 until the recording goes away.
  explicit PcmRecording(bool paced) : paced_(paced) {
    WaveDevice::SetOutputFactory([this] { return std::make_unique<Output>(*this); });
  }
  ~PcmRecording() { WaveDevice::SetOutputFactory(nullptr); }
  PcmRecording(const PcmRecording&) = delete;
  PcmRecording& operator=(const PcmRecording&) = delete;

  void Hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    changed_.notify_all();
  }
  // The samples of each open, in the order opened.
  std::vector<std::vector<int16_t>> Opens() {
    std::lock_guard lock(mutex_);
    return opens_;
  }
  // Waits (at most 30 s) until `condition` holds; it runs locked and reads the fields below.
  bool WaitUntil(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), condition);
  }

  // Read under WaitUntil: frames played since the current open, and the frame count at which
  // the device was last found to have played everything it had been given (0: not yet).
  uint64_t framesPlayed = 0;
  uint64_t dryAtFrames = 0;

 private:
  class Output final : public PcmOutput {
   public:
    explicit Output(PcmRecording& r) : r_(r) {}
    bool Open(unsigned rate, unsigned channels) override {
      channels_ = channels;
      std::lock_guard lock(r_.mutex_);
      r_.opens_.emplace_back();
      r_.framesPlayed = r_.dryAtFrames = 0;
      r_.changed_.notify_all();
      return !r_.paced_ || pace_.Open(rate, channels);
    }
    void Close() override { pace_.Close(); }
    long Write(const int16_t* samples, unsigned long frames) override {
      std::lock_guard lock(r_.mutex_);
      if (r_.held_) return 0;
      const long taken = r_.paced_ ? pace_.Write(samples, frames) : static_cast<long>(frames);
      if (taken > 0) {
        r_.opens_.back().insert(r_.opens_.back().end(), samples, samples + taken * channels_);
        written_ += static_cast<uint64_t>(taken);
      }
      return taken;
    }
    unsigned long Delay() override {
      const unsigned long delay = r_.paced_ ? pace_.Delay() : 0;
      std::lock_guard lock(r_.mutex_);
      r_.framesPlayed = written_ - delay;
      if (delay == 0 && written_ > 0) r_.dryAtFrames = written_;
      r_.changed_.notify_all();
      return delay;
    }
    void WaitWritable(int wakeFd, int timeoutMs) override {
      bool held = false;
      {
        std::lock_guard lock(r_.mutex_);
        held = r_.held_;
      }
      if (!held && r_.paced_) return pace_.WaitWritable(wakeFd, timeoutMs);
      // Held: look again soon, or at once when the device is woken (reset, close).
      pollfd fd{wakeFd, POLLIN, 0};
      (void)poll(&fd, 1, std::min(timeoutMs < 0 ? 5 : timeoutMs, 5));
    }
    void Drop() override { pace_.Drop(); }
    unsigned long ChunkFrames() const override { return r_.paced_ ? pace_.ChunkFrames() : 1024; }

   private:
    PcmRecording& r_;
    NullPcmOutput pace_;
    unsigned channels_ = 0;
    uint64_t written_ = 0;
  };

  const bool paced_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::vector<std::vector<int16_t>> opens_;
};

}  // namespace audiotest
