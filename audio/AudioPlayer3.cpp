/*
 * Moves PCM from Write into a ring of prepared buffers that pass through the free queue. Place
 * fills current_, and Submit either holds a full buffer or sends it to the device through Send.
 * Send feeds the meter. OnDone, on the device thread, puts finished buffers back into the queue,
 * where a waiting Place picks them up. A null entry in the queue is the wake-up that Interrupt
 * posts. deviceMutex_ orders Abort against Finish, Reclaim and Close.
 */
#include "audio/AudioPlayer3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrune {

AudioPlayer3::AudioPlayer3(unsigned bufferCount, unsigned holdBack)
    : bufferCount_(std::clamp(bufferCount, 1U, kMaxBuffers)),
      holdBack_(std::min(holdBack, bufferCount_ - 1)) {}

AudioPlayer3::~AudioPlayer3() { Close(); }

bool AudioPlayer3::Open(int device, unsigned rate, unsigned channels, unsigned bufferMs) {
  Close();
  if (bufferMs == 0) bufferMs = 250;
  deviceNumber_ = device;
  rate_ = rate;
  channels_ = channels;
  started_ = false;
  // One meter slot per buffer's worth of frames, with twice as many slots as buffers.
  meter_.Setup(channels, static_cast<uint32_t>(static_cast<uint64_t>(rate) * bufferMs / 1000),
               bufferCount_ * 2);
  {
    std::lock_guard lock(deviceMutex_);
    aborted_ = false;
    if (!device_.Open(device, rate, channels, this)) return false;
  }
  (void)freeQueue_.Open();
  // Rounded down to a multiple of 4 bytes, so a buffer holds whole stereo frames: 44100 Hz, 2
  // channels, 250 ms gives 4 × 11025 = 44100 bytes.
  uint32_t bytes = 4 * static_cast<uint32_t>(static_cast<uint64_t>(rate) * channels * bufferMs / 2000);
  if (bytes == 0) bytes = 4 * 1152;
  for (unsigned i = 0; i < bufferCount_; ++i) {
    blocks_[i] = std::make_unique<char[]>(bytes);
    headers_[i] = wavehdr_tag{blocks_[i].get(), bytes, 0, 0};
    (void)device_.Prepare(&headers_[i]);
    (void)freeQueue_.Put(&headers_[i]);
  }
  current_ = nullptr;
  fillOffset_ = 0;
  holdMode_ = true;
  held_ = 0;
  bufferMs_.store(bufferMs, std::memory_order_relaxed);
  return true;
}

uint32_t AudioPlayer3::Write(const void* pcm, uint32_t size) { return Place(pcm, size, nullptr); }

uint32_t AudioPlayer3::Write(const void* pcm, uint32_t size, bool& interrupted) {
  interrupted = false;
  return Place(pcm, size, &interrupted);
}

void AudioPlayer3::Interrupt() {
  // Only the first Interrupt posts a wake-up. If the queue refuses it (closed), the flag is
  // cleared so a later Interrupt can post again.
  if (!interrupt_.exchange(true) && !freeQueue_.Put(nullptr)) interrupt_.store(false);
}

void AudioPlayer3::Reclaim(std::vector<int16_t>& pcm) {
  std::lock_guard lock(deviceMutex_);
  if (!device_.IsOpen() || aborted_) return;
  // The meter drops the frames the device gave back, which were already fed to it.
  meter_.Rewind(static_cast<uint32_t>(device_.Reclaim(pcm)));
  const auto append = [&](const wavehdr_tag* header, uint32_t bytes) {
    const auto* samples = reinterpret_cast<const int16_t*>(header->data);
    pcm.insert(pcm.end(), samples, samples + bytes / 2);
  };
  // Held buffers have not started: the next one held is faded in again.
  for (unsigned i = 0; i < held_; ++i) {
    append(holdList_[i], holdList_[i]->bytesUsed);
    (void)freeQueue_.Put(holdList_[i]);
  }
  held_ = 0;
  if (current_ != nullptr) {
    append(current_, fillOffset_);
    fillOffset_ = 0;
  }
}

uint32_t AudioPlayer3::Place(const void* pcm, uint32_t size, bool* interrupted) {
  // A lost device hands every buffer straight back: decoding on would only race through the
  // stream unheard.
  if (device_.IsLost()) return 0;
  const auto* bytes = static_cast<const char*>(pcm);
  uint32_t placed = 0;
  while (placed < size) {
    while (current_ == nullptr) {
      if (!freeQueue_.Get(current_)) {
        current_ = nullptr;
        return 0;
      }
      fillOffset_ = 0;
      // A null entry is a wake-up. A plain Write consumes it and keeps waiting, while an
      // interruptible one returns the bytes placed so far.
      if (current_ == nullptr) {
        interrupt_.store(false);
        if (interrupted != nullptr) {
          *interrupted = true;
          return placed;
        }
      }
    }
    // A buffer of 44100 bytes with 40000 filled and 8000 offered takes 4100; it is then full and
    // submitted, and the remaining 3900 go to the next buffer.
    const uint32_t n = std::min(current_->bufferLength - fillOffset_, size - placed);
    std::memcpy(current_->data + fillOffset_, bytes + placed, n);
    fillOffset_ += n;
    placed += n;
    if (fillOffset_ == current_->bufferLength) {
      wavehdr_tag* full = current_;
      current_ = nullptr;
      Submit(full, full->bufferLength);
    }
  }
  return size;
}

void AudioPlayer3::Submit(wavehdr_tag* header, uint32_t used) {
  header->bytesUsed = used;
  // The unused tail is zeroed so that a short last buffer ends in silence.
  std::memset(header->data + used, 0, header->bufferLength - used);
  if (holdMode_) {
    // With holdBack_ 2, buffers 1 and 2 are held (1 faded in), and buffer 3 sends 1, 2 and then
    // itself.
    if (held_ < holdBack_) {
      if (held_ == 0) FadeIn(header);
      holdList_[held_++] = header;
      return;
    }
    for (unsigned i = 0; i < held_; ++i) Send(holdList_[i]);
    holdMode_ = false;
    held_ = 0;
  }
  // Without hold-back, only the stream's first sent buffer is faded.
  if (holdBack_ == 0 && !started_) FadeIn(header);
  Send(header);
}

void AudioPlayer3::Send(wavehdr_tag* header) {
  started_ = true;
  meter_.Feed(reinterpret_cast<const int16_t*>(header->data), header->bytesUsed / (channels_ * 2));
  // A buffer the device refuses would be lost to the ring; it goes straight back instead.
  if (!device_.Write(header)) (void)freeQueue_.Put(header);
}

void AudioPlayer3::FadeIn(wavehdr_tag* header) const {
  auto* samples = reinterpret_cast<int16_t*>(header->data);
  const uint32_t frames = header->bytesUsed / (channels_ * 2);
  // About 20 ms: 882 at 44100 Hz. The gain starts at -90 dB (i = 0) and rises linearly in dB
  // toward 0 dB.
  const uint32_t n = std::min<uint32_t>(rate_ * 20 / 1000, frames);
  const uint32_t step = channels_ == 2 ? 2 : 1;
  for (uint32_t i = 0; i < n; i += step) {
    const double gain = std::pow(10.0, (static_cast<double>(n - i) * -90.0 / n) / 20.0);
    for (uint32_t c = 0; c < step; ++c) {
      samples[i + c] = static_cast<int16_t>(static_cast<double>(samples[i + c]) * gain);
    }
  }
}

bool AudioPlayer3::Finish() {
  if (!device_.IsOpen()) return false;
  bool abortedEarly = false;
  {
    std::lock_guard lock(deviceMutex_);
    abortedEarly = aborted_;
    if (abortedEarly) {
      // Held buffers never reached the device, so waiting for them would never end.
      held_ = 0;
      current_ = nullptr;
    } else {
      if (current_ != nullptr && fillOffset_ > 0) {
        wavehdr_tag* last = current_;
        current_ = nullptr;
        // Whole frames only; a torn frame would swap the channels of everything after it.
        Submit(last, fillOffset_ - fillOffset_ % (channels_ * 2));
      }
      for (unsigned i = 0; i < held_; ++i) Send(holdList_[i]);
      holdMode_ = false;
      held_ = 0;
      meter_.EndSlot();
    }
  }
  if (abortedEarly) {
    Close();
    return false;
  }
  if (current_ != nullptr) {
    (void)freeQueue_.Put(current_);
    current_ = nullptr;
  }
  // Every buffer back in the free queue means the device has played all of them (or an Abort
  // has reset it).
  for (unsigned i = 0; i < bufferCount_;) {
    wavehdr_tag* header = nullptr;
    // A closed queue ends the wait early.
    if (!freeQueue_.Get(header)) break;
    if (header != nullptr) {
      ++i;
    } else {
      interrupt_.store(false);
    }
  }
  bool aborted = false;
  {
    std::lock_guard lock(deviceMutex_);
    aborted = aborted_;
  }
  Close();
  // An Abort that arrived during the play-out turns the result to false.
  return !aborted;
}

void AudioPlayer3::Abort() {
  std::lock_guard lock(deviceMutex_);
  aborted_ = true;
  // Taken under deviceMutex_, so Finish's submissions fall entirely before or after the reset.
  device_.Reset();
}

void AudioPlayer3::Close() {
  std::lock_guard lock(deviceMutex_);
  if (!device_.IsOpen()) return;
  bufferMs_.store(0, std::memory_order_relaxed);
  // Resetting first returns the device's buffers before the queue is cleared and the headers
  // unprepared.
  device_.Reset();
  freeQueue_.Clear();
  for (unsigned i = 0; i < bufferCount_; ++i) {
    (void)device_.Unprepare(&headers_[i]);
    headers_[i] = wavehdr_tag{};
    blocks_[i].reset();
  }
  current_ = nullptr;
  holdMode_ = false;
  held_ = 0;
  device_.Close();
  freeQueue_.Close();
  interrupt_.store(false);
  started_ = false;
}

void AudioPlayer3::RestartHold() { holdMode_ = true; }

uint32_t AudioPlayer3::GetPositionMs() const {
  const uint32_t position = device_.GetPosition();
  // 0 means nothing has been played yet, and a rate of 0 means the player is not open; both avoid
  // dividing.
  if (position == 0 || rate_ == 0) return 0;
  // 88200 frames at 44100 Hz gives 2000 ms; the 64-bit product keeps ×1000 from overflowing.
  return static_cast<uint32_t>(static_cast<uint64_t>(position) * 1000 / rate_);
}

bool AudioPlayer3::GetLevels(uint16_t& left, uint16_t& right) const {
  const uint32_t position = device_.GetPosition();
  if (position == 0) return false;
  return meter_.Lookup(position, left, right);
}

// Runs on the device's writer thread; the put wakes a Place or Finish waiting on the queue.
void AudioPlayer3::OnDone(wavehdr_tag* header) { (void)freeQueue_.Put(header); }

}  // namespace kestrune
