#include "audio/DecodePlayThread.h"

#include <chrono>

namespace kestrune {

DecodePlayThread::DecodePlayThread() : ThreadClass("DecodePlay") {}

DecodePlayThread::~DecodePlayThread() { Stop(); }

bool DecodePlayThread::Open(int device) {
  {
    std::lock_guard lock(controlMutex_);
    if (pendingOpen_.load(std::memory_order_relaxed)) return false;
    if (finishRequested_ && IsStarted()) {
      // The loop is still reading the finishing stream and may be blocked on a full sound
      // device: the window thread does not wait for it. The loop opens the new stream when it
      // reaches the old one's end, and the new stream's first Write waits until then.
      pendingOpen_.store(true, std::memory_order_release);
      pendingDevice_ = device;
      return true;
    }
  }
  if (pipe_.IsOpen()) return false;
  // The decode loop finishes its pass first (a Read of a stopped stream ends at once on the
  // closed pipe and decoder); a play-out after Finish goes on and the new stream follows it.
  std::lock_guard stream(streamMutex_);
  bool opened = false;
  {
    std::lock_guard lock(controlMutex_);
    opened = !pipe_.IsOpen() && !pendingOpen_.load(std::memory_order_relaxed) && OpenStreamLocked(device);
  }
  if (opened) wake_.notify_all();
  return opened;
}

bool DecodePlayThread::OpenStreamLocked(int device) {
  (void)pipe_.Open();
  if (!decoder_.Open(&adapter_)) {
    pipe_.Close();
    return false;
  }
  device_.store(device, std::memory_order_relaxed);
  ++streamGeneration_;
  failure_.clear();
  finishRequested_ = false;
  finishPending_ = false;
  return true;
}

bool DecodePlayThread::Write(const void* data, uint32_t size) {
  if (pendingOpen_.load(std::memory_order_acquire)) {
    std::unique_lock lock(controlMutex_);
    wake_.wait(lock, [&] {
      return !pendingOpen_.load(std::memory_order_relaxed) || !running_.load(std::memory_order_acquire);
    });
  }
  return pipe_.Write(data, size);
}

void DecodePlayThread::Close() {
  {
    std::lock_guard lock(controlMutex_);
    finishRequested_ = false;
    finishPending_ = false;
    pendingOpen_.store(false, std::memory_order_relaxed);
  }
  wake_.notify_all();
  pipe_.Close();
  decoder_.Close();
  // A play-out that has already begun stops now.
  player_.Abort();
}

void DecodePlayThread::Finish() {
  {
    std::lock_guard lock(controlMutex_);
    if (pendingOpen_.load(std::memory_order_relaxed)) {
      // Not begun, so nothing of it was written: there is nothing to finish.
      pendingOpen_.store(false, std::memory_order_relaxed);
    } else {
      if (!pipe_.IsOpen()) return;
      finishRequested_ = true;
      finishPending_ = true;
    }
  }
  wake_.notify_all();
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
  return pipe_.IsOpen() || finishPending_ || pendingOpen_.load(std::memory_order_relaxed) ||
         playerOpen_.load(std::memory_order_relaxed);
}

void DecodePlayThread::StoreStatus() {
  bufferMs_.store(player_.GetBufferMs(), std::memory_order_relaxed);
  const uint32_t played = player_.GetPositionFrames();
  const unsigned rate = player_.Rate();
  positionMs_.store(
      played == 0 || rate == 0 ? 0 : static_cast<uint32_t>(shaper_.RecordingFrameAt(played) * 1000 / rate),
      std::memory_order_relaxed);
  uint16_t left = 0;
  uint16_t right = 0;
  if (!player_.GetLevels(left, right)) left = right = 0;
  levelLeft_.store(left, std::memory_order_relaxed);
  levelRight_.store(right, std::memory_order_relaxed);
}

void DecodePlayThread::EndStream(bool finish, uint64_t generation, bool hadDevice) {
  if (finish) {
    (void)player_.Finish();
  } else {
    player_.Close();
  }
  // The device may have been lost during the play-out; a failure kept from before this
  // stream's device opened is not this stream's.
  if (hadDevice) {
    if (std::string reason = player_.DeviceFailure(); !reason.empty()) NoteFailure(generation, std::move(reason));
  }
  // Stored before the stream counts as ended, so that whoever sees it end reads the values
  // of the closed device.
  StoreStatus();
  std::lock_guard lock(controlMutex_);
  playerOpen_.store(false, std::memory_order_relaxed);
  // A stream opened during the play-out keeps its own pending finish.
  if (streamGeneration_ == generation) finishPending_ = false;
}

void DecodePlayThread::NoteFailure(uint64_t generation, std::string reason) {
  {
    std::lock_guard lock(controlMutex_);
    // Once a newer stream is open or waiting, the old stream's device is that stream's concern.
    if (streamGeneration_ != generation || pendingOpen_.load(std::memory_order_relaxed)) return;
    if (failureGeneration_ == generation) return;  // told once per stream
    failure_ = std::move(reason);
    failureGeneration_ = generation;
  }
  if (failureHandler_) failureHandler_();
}

bool DecodePlayThread::TakeDeviceFailure(std::string& reason) {
  std::lock_guard lock(controlMutex_);
  if (failure_.empty()) return false;
  reason = std::move(failure_);
  failure_.clear();
  return true;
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

void DecodePlayThread::SetSpeed(int percent) {
  speed_.store(percent, std::memory_order_relaxed);
  // The decode loop mostly waits for the device to take more; it sees the change at once.
  player_.Interrupt();
}

void DecodePlayThread::ConfigureShaper() {
  shaper_.Configure(speed_.load(std::memory_order_relaxed), skipThreshold_.load(std::memory_order_relaxed),
                    skipMinGapMs_.load(std::memory_order_relaxed));
}

bool DecodePlayThread::Play(std::span<const int16_t> pcm, bool restretch) {
  while (!pcm.empty()) {
    bool interrupted = false;
    const uint32_t placed = player_.Write(pcm.data(), static_cast<uint32_t>(pcm.size_bytes()), interrupted);
    if (!interrupted) return placed != 0;
    pcm = pcm.subspan(placed / sizeof(int16_t));
    if (restretch && speed_.load(std::memory_order_relaxed) != shaper_.Speed()) return Restretch(pcm);
  }
  return true;
}

bool DecodePlayThread::Restretch(std::span<const int16_t> unplaced) {
  reclaimed_.clear();
  player_.Reclaim(reclaimed_);
  reclaimed_.insert(reclaimed_.end(), unplaced.begin(), unplaced.end());
  ConfigureShaper();
  return Play(shaper_.Rewind(reclaimed_));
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
    bool hadDevice = false;
    std::string failedReason;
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
        bool finishing = false;
        {
          std::lock_guard lock(controlMutex_);
          finishing = finishRequested_;
        }
        // What the shaper still holds (the stretcher's tail, held quiet audio) is heard too; a
        // device lost meanwhile is noted when the stream ends.
        if (finishing && current != 0) (void)Play(shaper_.Flush(), false);
        {
          std::lock_guard lock(controlMutex_);
          finish = finishRequested_;
          finishRequested_ = false;
          if (pendingOpen_.load(std::memory_order_relaxed)) {
            // The stream opened meanwhile begins now; its sound waits in the pipe until this
            // one has been heard. Should it fail to open, its writes fail.
            pendingOpen_.store(false, std::memory_order_relaxed);
            (void)OpenStreamLocked(pendingDevice_);
          }
        }
        wake_.notify_all();
        hadDevice = current != 0;
        current = 0;
        ended = true;
      } else {
        if (format != current) {
          if (player_.Open(device_.load(std::memory_order_relaxed), format >> 8, format & 0xFF,
                           kBufferMs)) {
            playerOpen_.store(true, std::memory_order_relaxed);
            player_.SetVolume(volume_.load(std::memory_order_relaxed));
            player_.RestartHold();
            shaper_.Begin(format >> 8, format & 0xFF);
            current = format;
          } else {
            DropStream();
            failedReason = player_.DeviceFailure();
            current = 0;
          }
        }
        // A change made while the loop was not waiting for the device.
        bool playing = current == format;
        if (playing && speed_.load(std::memory_order_relaxed) != shaper_.Speed()) playing = Restretch({});
        ConfigureShaper();
        if (current == format && (!playing || !Play(shaper_.Process(pcm_.data(), n / ((format & 0xFF) * 2))))) {
          DropStream();
          failedReason = player_.DeviceFailure();
        }
      }
    }
    if (!failedReason.empty()) NoteFailure(generation, std::move(failedReason));
    if (ended) {
      // Played out without holding the stream lock, so that the next stream can open
      // meanwhile; its audio waits in the pipe until this one has been heard.
      EndStream(finish, generation, hadDevice);
      IdleWait(generation);
    }
  }
  player_.Close();
  playerOpen_.store(false, std::memory_order_relaxed);
}

}  // namespace kestrune
