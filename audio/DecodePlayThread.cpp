#include "audio/DecodePlayThread.h"

#include <chrono>

DecodePlayThread::DecodePlayThread() : ThreadClass("DecodePlay") {}

DecodePlayThread::~DecodePlayThread() { Stop(); }

bool DecodePlayThread::Open(int device) {
  if (pipe_.IsOpen()) return false;
  if (IsStarted()) {
    // A finishing stream still has audio in the pipe; opening now would throw its end away.
    std::unique_lock lock(controlMutex_);
    wake_.wait(lock, [&] { return !finishRequested_; });
  }
  // The decode loop finishes its pass first (a Read of the old stream ends at once on the
  // closed pipe); a play-out after Finish goes on and the new stream follows it.
  std::lock_guard stream(streamMutex_);
  if (pipe_.IsOpen()) return false;
  (void)pipe_.Open();
  if (!decoder_.Open(&adapter_)) {
    pipe_.Close();
    return false;
  }
  device_.store(device, std::memory_order_relaxed);
  {
    std::lock_guard lock(controlMutex_);
    ++streamGeneration_;
    finishRequested_ = false;
    finishPending_ = false;
  }
  wake_.notify_all();
  return true;
}

void DecodePlayThread::Close() {
  {
    std::lock_guard lock(controlMutex_);
    finishRequested_ = false;
    finishPending_ = false;
  }
  pipe_.Close();
  decoder_.Close();
  // A play-out that has already begun stops now.
  player_.Abort();
}

void DecodePlayThread::Finish() {
  {
    std::lock_guard lock(controlMutex_);
    if (!pipe_.IsOpen()) return;
    finishRequested_ = true;
    finishPending_ = true;
  }
  // The decoder stays open: it reads the pipe to its end, then the loop plays out the rest.
  pipe_.Close();
}

void DecodePlayThread::SetVolume(uint16_t volume) {
  volume_.store(volume, std::memory_order_relaxed);
  player_.SetVolume(volume);
}

bool DecodePlayThread::Start(int priority) {
  if (IsStarted()) return false;
  return ThreadClass::Start(priority);
}

void DecodePlayThread::Stop() {
  if (!IsStarted()) return;
  Close();
  ThreadClass::Stop();
}

void DecodePlayThread::OnStart() { running_.store(true, std::memory_order_release); }

void DecodePlayThread::OnStopRequest() {
  {
    std::lock_guard lock(controlMutex_);
    running_.store(false, std::memory_order_release);
  }
  wake_.notify_all();
}

bool DecodePlayThread::IsPlaying() const {
  std::lock_guard lock(controlMutex_);
  return pipe_.IsOpen() || finishPending_ || playerOpen_.load(std::memory_order_relaxed);
}

void DecodePlayThread::StoreStatus() {
  bufferMs_.store(player_.GetBufferMs(), std::memory_order_relaxed);
  positionMs_.store(player_.GetPositionMs(), std::memory_order_relaxed);
  uint16_t left = 0;
  uint16_t right = 0;
  if (!player_.GetLevels(left, right)) left = right = 0;
  levelLeft_.store(left, std::memory_order_relaxed);
  levelRight_.store(right, std::memory_order_relaxed);
}

void DecodePlayThread::EndStream(bool finish, uint64_t generation) {
  if (finish) {
    (void)player_.Finish();
  } else {
    player_.Close();
  }
  std::lock_guard lock(controlMutex_);
  playerOpen_.store(false, std::memory_order_relaxed);
  // A stream opened during the play-out keeps its own pending finish.
  if (streamGeneration_ == generation) finishPending_ = false;
}

void DecodePlayThread::IdleWait(uint64_t generation) {
  // Between streams the loop looks again every 100 ms, or at once when a stream opens.
  std::unique_lock lock(controlMutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(100), [&] {
    return streamGeneration_ != generation || !running_.load(std::memory_order_acquire);
  });
}

void DecodePlayThread::DropStream() {
  // No sound device for this stream: it ends as if stopped, so that neither the producer nor
  // a caller waiting for the end hangs; the next stream tries the device again.
  pipe_.Close();
  decoder_.Close();
}

void DecodePlayThread::Run() {
  int16_t low = 0;
  int16_t high = 0;
  AudioPlayer3::GetMeterRange(low, high);
  meterLow_.store(low, std::memory_order_relaxed);
  meterHigh_.store(high, std::memory_order_relaxed);

  uint32_t current = 0;
  uint64_t lastGeneration = 0;
  while (running_.load(std::memory_order_acquire)) {
    StoreStatus();
    bool ended = false;
    bool finish = false;
    uint64_t generation = 0;
    {
      std::lock_guard stream(streamMutex_);
      {
        std::lock_guard lock(controlMutex_);
        generation = streamGeneration_;
      }
      if (generation != lastGeneration) {
        // A new stream opened before the loop saw the old one end: its sound goes.
        lastGeneration = generation;
        if (current != 0) {
          player_.Close();
          playerOpen_.store(false, std::memory_order_relaxed);
          current = 0;
        }
      }
      uint32_t format = 0;
      const uint32_t n = decoder_.Read(pcm_.data(), kPcmChunkBytes, format);
      if (n == 0) {
        {
          std::lock_guard lock(controlMutex_);
          finish = finishRequested_;
          finishRequested_ = false;
        }
        wake_.notify_all();
        current = 0;
        ended = true;
      } else {
        if (format != current) {
          if (player_.Open(device_.load(std::memory_order_relaxed), format >> 8, format & 0xFF,
                           kBufferMs)) {
            playerOpen_.store(true, std::memory_order_relaxed);
            player_.SetVolume(volume_.load(std::memory_order_relaxed));
            player_.RestartHold();
            current = format;
          } else {
            DropStream();
            continue;
          }
        }
        if (player_.Write(pcm_.data(), n) == 0) DropStream();
      }
    }
    if (ended) {
      // Played out without holding the stream lock, so that the next stream can open
      // meanwhile; its audio waits in the pipe until this one has been heard.
      EndStream(finish, generation);
      IdleWait(generation);
    }
  }
  player_.Close();
  playerOpen_.store(false, std::memory_order_relaxed);
}
