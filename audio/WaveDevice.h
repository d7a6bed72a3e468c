// The sound output: 16-bit PCM buffers queued to a writer thread that plays them through ALSA
// (device "default" for -1) or, where no sound device can be opened, through a null device of
// our own that consumes them at the real-time rate. Each queued buffer comes back through
// IWaveOutCallback::OnDone once it has been heard, or at once on Reset.
//
// Open, Close, Reset, Prepare, Unprepare and Write are called by the thread that owns the
// device (the decode thread); GetPosition and SetVolume may be called from any thread.
// Failures are reported by return values; why the device could not be opened or stopped
// working is kept for Failure.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/IWaveOutCallback.h"

namespace kestrune {

class PcmOutput;

// A buffer of interleaved signed 16-bit little-endian samples as the device sees it.
struct wavehdr_tag {
  char* data = nullptr;
  uint32_t bufferLength = 0;  // bytes in the block
  uint32_t bytesUsed = 0;     // bytes played from the start of the block
  uint32_t flags = 0;         // kWaveHeader* bits
};

inline constexpr uint32_t kWaveHeaderDone = 0x01;      // not in the device
inline constexpr uint32_t kWaveHeaderPrepared = 0x02;  // may be queued
inline constexpr uint32_t kWaveHeaderInQueue = 0x10;   // queued or playing

class WaveDevice {
 public:
  // Most buffers the device holds at once (the player never uses more).
  static constexpr unsigned kMaxQueued = 32;

  WaveDevice();
  ~WaveDevice();
  WaveDevice(const WaveDevice&) = delete;
  WaveDevice& operator=(const WaveDevice&) = delete;

  // Opens `device` (-1: the chosen default output, see SetSoundSetting; N >= 0: ALSA card N)
  // for `channels` (1 or 2) at `rate` Hz. Closes a device that is still open first. False when
  // no device could be opened, with nothing left open.
  [[nodiscard]] bool Open(int device, unsigned rate, unsigned channels,
                          IWaveOutCallback* callback);
  // Stops at once; every queued buffer comes back through OnDone before this returns. The
  // played position starts again from 0.
  void Reset();
  // Reset, then closes the device.
  void Close();
  [[nodiscard]] bool Prepare(wavehdr_tag* header);
  [[nodiscard]] bool Unprepare(wavehdr_tag* header);
  // Queues a prepared buffer to be played after those already queued; false when the device
  // is closed, the header is not prepared or already queued, or the queue is full.
  [[nodiscard]] bool Write(wavehdr_tag* header);
  // Takes back what has not been handed to the output yet: the frames of the queued buffers
  // and the unwritten rest of a partly written one are appended to `pcm` in playing order. The
  // buffers taken back come back through OnDone; a partly written one ends where the output's
  // share of it ends. What the output holds plays on, so the sound does not break. Returns the
  // frames taken back.
  size_t Reclaim(std::vector<int16_t>& pcm);
  // 0 silences, 65535 plays the samples unchanged; applies to both channels from the next
  // chunk written on. Every open starts at full volume again.
  void SetVolume(uint16_t volume);
  [[nodiscard]] uint16_t GetVolume() const { return volume_.load(std::memory_order_relaxed); }
  // Sample frames heard since the device was opened (or last reset); 0 when closed.
  [[nodiscard]] uint32_t GetPosition() const;

  [[nodiscard]] bool IsOpen() const { return output_ != nullptr; }
  [[nodiscard]] bool HasVolumeControl() const { return volumeControl_; }
  [[nodiscard]] unsigned Channels() const { return channels_; }
  // "null", "alsa:NAME" or "custom" (made by the output factory) of the open device; empty
  // when closed.
  [[nodiscard]] const std::string& DeviceName() const { return deviceName_; }
  // True once the open output has failed for good: queued buffers come back unplayed at once.
  // Any thread; cleared by the next Open.
  [[nodiscard]] bool IsLost() const;
  // Why the last Open failed or the open output was lost, in words for the user; empty when
  // neither happened since the last Open began. Any thread.
  [[nodiscard]] std::string Failure() const;

  // The user's choice of output for device -1: "" (ALSA "default", or the null device when
  // that cannot be opened), "null", or "alsa:NAME" (that ALSA device only). The environment
  // variable KESTRUNE_SOUND, when set, overrides it. Any thread.
  static void SetSoundSetting(const std::string& text);
  // The choice in effect for device -1 (environment first, then the setting).
  [[nodiscard]] static std::string SoundSelection();

  // Makes the output for device -1 in place of ALSA and the null device: for an embedder whose
  // sound goes elsewhere, and for tests that record what is played or hold the device. The
  // output is opened by WaveDevice; an empty factory restores the choice above. Takes effect
  // at the next Open; any thread.
  using OutputFactory = std::function<std::unique_ptr<PcmOutput>()>;
  static void SetOutputFactory(OutputFactory factory);

 private:
  struct Entry {
    wavehdr_tag* header = nullptr;
    uint32_t offsetFrames = 0;  // frames already handed to the output
    uint64_t endFrame = 0;      // frame count after its last frame, once fully written
  };

  void WriterMain();
  void WriteSome(Entry& entry);
  void RetireHeard(uint64_t played);
  void ReturnAll();
  void TakeBackUnwritten();
  void Wake();
  void DrainWake();

  std::unique_ptr<PcmOutput> output_;
  bool volumeControl_ = false;
  unsigned channels_ = 0;
  unsigned rate_ = 0;
  std::string deviceName_;
  IWaveOutCallback* callback_ = nullptr;
  std::atomic<uint16_t> volume_{65535};
  std::vector<int16_t> scratch_;

  std::thread writer_;
  int wakeFd_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable resetDone_;
  // Ring of queued buffers: the first `written_` of `count_` are fully handed to the output
  // and wait to be heard, the rest wait to be written.
  std::array<Entry, kMaxQueued> entries_{};
  unsigned head_ = 0;
  unsigned count_ = 0;
  unsigned written_ = 0;
  bool quit_ = false;
  bool resetRequested_ = false;
  std::vector<int16_t>* reclaimInto_ = nullptr;  // a Reclaim waiting for the writer
  size_t reclaimedFrames_ = 0;
  bool lost_ = false;  // the output failed for good: buffers come back unplayed
  std::string failure_;  // guarded by mutex_
  uint64_t resetGeneration_ = 0;
  // Writer-side frame counter and the last position seen, for GetPosition between updates.
  uint64_t framesWritten_ = 0;
  uint64_t snapPlayed_ = 0;
  uint64_t snapWritten_ = 0;
  std::chrono::steady_clock::time_point snapTime_{};
};

}  // namespace kestrune
