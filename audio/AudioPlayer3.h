// Plays 16-bit PCM through the WaveDevice from a small ring of buffers. The first buffers of a
// stream are held back until the hold-back count is complete, so that playback starts with a
// full cushion; the very first buffer is faded in from -90 dB. Buffers come back to the free
// queue as the device finishes them, which paces the writer to real time. A peak meter is fed
// at submission and looked up with the device's played position.
//
// Open, Write, Finish, Close, RestartHold and the getters run on the decode thread; OnDone on
// the device's writer thread; Abort and SetVolume may come from any thread. Failures: Open
// false, Write 0 (free queue closed or the device lost), Finish false (aborted or not open);
// DeviceFailure says why the device could not be opened or was lost.
#pragma once

#include <atomic>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/PeakMeter.h"
#include "audio/WaveDevice.h"
#include "foundation/Win32QueueFS.h"

namespace kestrune {

class AudioPlayer3 : public IWaveOutCallback {
 public:
  static constexpr unsigned kMaxBuffers = 32;

  // `bufferCount` is kept to 1-32 and `holdBack` to at most bufferCount - 1.
  AudioPlayer3(unsigned bufferCount, unsigned holdBack);
  ~AudioPlayer3() override;
  AudioPlayer3(const AudioPlayer3&) = delete;
  AudioPlayer3& operator=(const AudioPlayer3&) = delete;

  // Closes first (discarding what was queued), then opens `device` with buffers of `bufferMs`
  // milliseconds (0: 250). False when the device cannot be opened.
  [[nodiscard]] bool Open(int device, unsigned rate, unsigned channels, unsigned bufferMs);
  // Takes all `size` bytes, waiting while every buffer is in the device; 0 when the free queue
  // is closed (the player is not open) or the device has failed for good.
  [[nodiscard]] uint32_t Write(const void* pcm, uint32_t size);
  // As Write, but returns early with `interrupted` set, the bytes placed so far counted, when
  // Interrupt is called while it waits for a free buffer (or was called before).
  [[nodiscard]] uint32_t Write(const void* pcm, uint32_t size, bool& interrupted);
  // Wakes a waiting interruptible Write. Any thread.
  void Interrupt();
  // Takes back everything not yet handed to the sound output, appended to `pcm` in playing
  // order (the device's queued buffers, the held ones, the partly filled one): it can be
  // replaced by other sound without a break. Decode thread.
  void Reclaim(std::vector<int16_t>& pcm);
  // Ends the stream so that all of it is heard: the partly filled buffer (only its bytes) and
  // the held buffers go to the device, then waits until the device has played everything and
  // closes. False when the player was not open or Abort cut the play-out short.
  [[nodiscard]] bool Finish();
  // Makes a running or following Finish stop at once, discarding what the device holds. Any
  // thread; cleared by the next Open.
  void Abort();
  // Discards everything queued and closes the device.
  void Close();
  // Holds the next buffers back again (called after every open).
  void RestartHold();
  void SetVolume(uint16_t volume) { device_.SetVolume(volume); }

  [[nodiscard]] uint32_t GetBufferMs() const { return bufferMs_; }
  [[nodiscard]] uint32_t GetPositionMs() const;
  // Sample frames heard since the device opened; 0 when closed.
  [[nodiscard]] uint32_t GetPositionFrames() const { return device_.GetPosition(); }
  [[nodiscard]] unsigned Rate() const { return rate_; }
  // The meter values at the played position; false when nothing has been played yet or the
  // position is older than the kept slots.
  [[nodiscard]] bool GetLevels(uint16_t& left, uint16_t& right) const;
  static void GetMeterRange(int16_t& low, int16_t& high) {
    low = 0;
    high = 32767;
  }
  [[nodiscard]] bool IsOpen() const { return device_.IsOpen(); }
  [[nodiscard]] const WaveDevice& Device() const { return device_; }
  // Why the last Open failed or the device was lost since; empty when neither happened.
  [[nodiscard]] std::string DeviceFailure() const { return device_.Failure(); }

  void OnOpen() override {}
  void OnClose() override {}
  void OnDone(wavehdr_tag* header) override;

 private:
  void Submit(wavehdr_tag* header, uint32_t used);
  void Send(wavehdr_tag* header);
  void FadeIn(wavehdr_tag* header) const;
  void CloseLocked();
  uint32_t Place(const void* pcm, uint32_t size, bool* interrupted);

  Win32QueueFS<wavehdr_tag*, kMaxBuffers> freeQueue_;
  WaveDevice device_;
  std::array<wavehdr_tag, kMaxBuffers> headers_{};
  std::array<std::unique_ptr<char[]>, kMaxBuffers> blocks_{};
  unsigned bufferCount_;
  unsigned holdBack_;
  std::array<wavehdr_tag*, kMaxBuffers> holdList_{};
  bool holdMode_ = false;
  unsigned held_ = 0;
  wavehdr_tag* current_ = nullptr;
  uint32_t fillOffset_ = 0;
  int deviceNumber_ = -1;
  unsigned rate_ = 0;
  unsigned channels_ = 0;
  bool started_ = false;
  PeakMeter meter_;
  std::atomic<uint32_t> bufferMs_{0};
  // A wake-up (a null buffer) is in the free queue; waiting writers take it as an interruption.
  std::atomic<bool> interrupt_{false};
  // Serialises Abort against opening and closing the device and against Finish's
  // submissions, so that nothing is queued after an abort.
  std::mutex deviceMutex_;
  bool aborted_ = false;
};

}  // namespace kestrune
