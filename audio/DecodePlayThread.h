// The decode-and-play worker: pulls compressed audio from the block pipe, decodes it and
// plays the PCM through AudioPlayer3, reopening the sound device whenever the stream's format
// changes. One stream at a time: Open readies pipe and decoder, Close ends the stream at once,
// Finish lets it play to its end.
//
// Open, Close, Finish, SetVolume, Start and Stop are called on the controlling (window)
// thread; Write on the producing thread; Run is the thread body. The level, position and
// buffer-length readers may be called from any thread and return what the decode loop last
// stored. Failures: Open false, Write false (stream not open); a sound device that cannot be
// opened or fails while playing ends its stream as if stopped and is reported through the
// failure handler (TakeDeviceFailure then gives the reason).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "audio/AdaptQueueReader2ToIMp3Reader.h"
#include "audio/AudioPlayer3.h"
#include "audio/Mp3Decoder3.h"
#include "audio/PlaybackShaper.h"
#include "audio/QueueReader2.h"
#include "foundation/ThreadClass.h"

namespace kestrune {

class DecodePlayThread : public ThreadClass {
 public:
  static constexpr uint32_t kPcmChunkBytes = 0x4800;  // four decoded stereo frames
  static constexpr unsigned kBufferMs = 100;

  DecodePlayThread();
  ~DecodePlayThread() override;
  DecodePlayThread(const DecodePlayThread&) = delete;
  DecodePlayThread& operator=(const DecodePlayThread&) = delete;

  // False while a stream is open or when the decoder cannot be used. Never waits for a
  // finishing stream: while the decode loop is still reading one (at low bit rates the pipe's
  // 8 KB are seconds of sound), the new stream is opened by the loop itself once the finishing
  // one has been read to its end, and its first Write waits until then. The new stream is
  // heard after the finishing one.
  [[nodiscard]] bool Open(int device);
  // Ends the stream: the pipe and the decoder close, a play-out in progress stops, and the
  // decode loop closes the sound device, discarding what was not yet heard.
  void Close();
  // Ends the stream after everything written has been decoded and heard; returns at once.
  // A stream opened after a Finish and not yet begun (nothing could be written) is dropped.
  void Finish();
  // Compressed bytes into the pipe, waiting while it is full or while the stream waits for a
  // finishing one to be read; false when the stream is closed (or never began).
  [[nodiscard]] bool Write(const void* data, uint32_t size);
  void SetVolume(uint16_t volume);
  // Playback speed in percent (50-200, pitch kept), also in the middle of a stream: the sound
  // queued for the device and not yet handed to it is made again at the new speed, so that the
  // change is heard after what the device itself holds. Any thread.
  void SetSpeed(int percent);
  // Cuts quiet stretches (peaks under `threshold`, 0: off) longer than `minGapMs` to a short
  // pause from now on. Any thread.
  void SetSkipSilence(uint16_t threshold, uint32_t minGapMs) {
    skipMinGapMs_.store(minGapMs, std::memory_order_relaxed);
    skipThreshold_.store(threshold, std::memory_order_relaxed);
  }
  // Starts the thread at `priority` unless it runs already.
  [[nodiscard]] bool Start(int priority);
  // Close, then ends the thread.
  void Stop();
  // Called on the decode thread, without locks held, when the current stream's sound device
  // could not be opened or failed while playing; the stream has ended by then. Set before Start.
  void SetFailureHandler(std::function<void()> handler) { failureHandler_ = std::move(handler); }
  // The reason of such a failure of the current stream, taken (cleared); false when there was
  // none since the last Open. Any thread.
  [[nodiscard]] bool TakeDeviceFailure(std::string& reason);

  void GetMeterRange(int16_t& low, int16_t& high) const {
    low = meterLow_.load(std::memory_order_relaxed);
    high = meterHigh_.load(std::memory_order_relaxed);
  }
  void GetLevels(uint16_t& left, uint16_t& right) const {
    left = levelLeft_.load(std::memory_order_relaxed);
    right = levelRight_.load(std::memory_order_relaxed);
  }
  [[nodiscard]] uint32_t GetBufferMs() const { return bufferMs_.load(std::memory_order_relaxed); }
  // Milliseconds of the recording heard since the sound device was last opened: at another speed
  // or with silence skipped, the recording's time, not the time the output took.
  [[nodiscard]] uint32_t GetPositionMs() const {
    return positionMs_.load(std::memory_order_relaxed);
  }
  [[nodiscard]] bool IsPlaying() const;

 protected:
  void Run() override;
  void OnStart() override;
  void OnStopRequest() override;

 private:
  void StoreStatus();
  // Opens pipe and decoder for a new stream; callers hold both locks.
  [[nodiscard]] bool OpenStreamLocked(int device);
  void EndStream(bool finish, uint64_t generation, bool hadDevice);
  // Keeps `reason` for the stream `generation` (unless a newer one has opened meanwhile) and
  // calls the failure handler.
  void NoteFailure(uint64_t generation, std::string reason);
  void DropStream();
  void IdleWait(uint64_t generation);
  // Plays the shaped `pcm`; false when the device is gone. A speed change while it waits for the
  // device remakes what is queued (unless `restretch` is false: the stream's tail is flushed).
  [[nodiscard]] bool Play(std::span<const int16_t> pcm, bool restretch = true);
  // Takes back what the device has not yet been handed, `unplaced` after it, and plays it again
  // at the speed now set.
  [[nodiscard]] bool Restretch(std::span<const int16_t> unplaced);
  void ConfigureShaper();

  QueueReader2 pipe_;
  Mp3Decoder3 decoder_;
  AdaptQueueReader2ToIMp3Reader adapter_{pipe_};
  AudioPlayer3 player_{3, 2};
  std::atomic<bool> running_{false};
  std::atomic<int> device_{-1};
  std::atomic<uint16_t> volume_{65535};
  std::atomic<int16_t> meterLow_{0};
  std::atomic<int16_t> meterHigh_{32767};
  std::atomic<uint16_t> levelLeft_{0};
  std::atomic<uint16_t> levelRight_{0};
  std::atomic<uint32_t> bufferMs_{0};
  std::atomic<uint32_t> positionMs_{0};
  std::atomic<int> speed_{100};
  std::atomic<uint16_t> skipThreshold_{0};
  std::atomic<uint32_t> skipMinGapMs_{1500};
  PlaybackShaper shaper_;  // decode thread only
  std::vector<int16_t> reclaimed_;  // decode thread only

  // Held by the decode loop while it reads and plays a stream, so that Open never resets the
  // pipe or the decoder under a running Read.
  std::mutex streamMutex_;
  // Guards the end-of-stream decision (finish or discard) and the idle wait.
  mutable std::mutex controlMutex_;
  std::condition_variable wake_;
  uint64_t streamGeneration_ = 0;
  bool finishRequested_ = false;
  bool finishPending_ = false;
  // A stream opened while the decode loop was still reading a finishing one; the loop opens
  // it on `pendingDevice_` when it reaches that stream's end. Read without the lock by Write's
  // quick path.
  std::atomic<bool> pendingOpen_{false};
  int pendingDevice_ = -1;
  std::atomic<bool> playerOpen_{false};
  std::array<int16_t, kPcmChunkBytes / 2> pcm_{};
  std::function<void()> failureHandler_;
  // Guarded by controlMutex_: the device failure of the stream `failureGeneration_`.
  std::string failure_;
  uint64_t failureGeneration_ = 0;
};

}  // namespace kestrune
