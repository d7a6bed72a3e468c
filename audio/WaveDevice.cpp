/*
 * Plays 16-bit PCM buffers through a PcmOutput chosen at Open, on a writer thread that owns all
 * progress through a fixed ring of queued headers. The calling thread queues headers under mutex_
 * and wakes the writer through an eventfd. The writer hands over one chunk at a time and retires a
 * buffer once the output's delay shows its last frame as heard, calling OnDone outside the lock.
 * Reset and Reclaim post a request and wait on resetDone_ until the writer bumps resetGeneration_,
 * so both return only after the writer has acted. GetPosition extrapolates from the writer's last
 * snapshot of played and written frames.
 */
#include "audio/WaveDevice.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "audio/AlsaPcmOutput.h"
#include "audio/NullPcmOutput.h"
#include "foundation/Result.h"

namespace kestrune {

namespace {

// Process-wide choice of output for device -1, shared by every WaveDevice; g_settingMutex guards
// both the setting text and the factory.
std::mutex g_settingMutex;
std::string g_setting;
WaveDevice::OutputFactory g_factory;

constexpr const char kAlsaPrefix[] = "alsa:";
constexpr const char kCannotOpen[] = "the sound device cannot be opened";
constexpr const char kStoppedWorking[] = "the sound device stopped working";
// Prefix length without the terminating null (5 for "alsa:"), used both to test for the prefix and
// to cut off the device name after it.
constexpr size_t kAlsaPrefixLength = sizeof(kAlsaPrefix) - 1;

// Opens the output chosen by `selection`; sets `name` to what was opened. The reason may be
// empty when the output gave none.
Result<std::unique_ptr<PcmOutput>> OpenOutput(const std::string& selection, unsigned rate, unsigned channels,
                                              std::string& name) {
  if (selection == "null") {
    auto null = std::make_unique<NullPcmOutput>();
    if (!null->Open(rate, channels)) return Failure{};
    name = "null";
    return std::unique_ptr<PcmOutput>(std::move(null));
  }
  // Exactly "alsa:" with nothing after it is not explicit, so it opens ALSA "default" and may fall
  // back like an empty selection.
  const bool explicitAlsa = selection.compare(0, kAlsaPrefixLength, kAlsaPrefix) == 0 &&
                            selection.size() > kAlsaPrefixLength;
  const std::string alsaName =
      explicitAlsa ? selection.substr(kAlsaPrefixLength) : std::string("default");
  auto alsa = std::make_unique<AlsaPcmOutput>(alsaName);
  if (alsa->Open(rate, channels)) {
    name = kAlsaPrefix + alsaName;
    return std::unique_ptr<PcmOutput>(std::move(alsa));
  }
  // A named device the user asked for is not silently replaced; only the default falls back.
  if (explicitAlsa) return Failure{alsa->ErrorText()};
  // Empty or unrecognised selections reach here when ALSA "default" fails; the recursion goes into
  // the "null" branch, which never recurses again.
  return OpenOutput("null", rate, channels, name);
}

}  // namespace

WaveDevice::WaveDevice() = default;

WaveDevice::~WaveDevice() { Close(); }

void WaveDevice::SetSoundSetting(const std::string& text) {
  std::lock_guard lock(g_settingMutex);
  g_setting = text;
}

void WaveDevice::SetOutputFactory(OutputFactory factory) {
  std::lock_guard lock(g_settingMutex);
  g_factory = std::move(factory);
}

std::string WaveDevice::SoundSelection() {
  if (const char* env = std::getenv("KESTRUNE_SOUND"); env != nullptr && *env != '\0') {
    return env;
  }
  std::lock_guard lock(g_settingMutex);
  return g_setting;
}

bool WaveDevice::Open(int device, unsigned rate, unsigned channels,
                      IWaveOutCallback* callback) {
  // Closing first joins any old writer and returns its buffers before any field is reused.
  Close();
  {
    std::lock_guard lock(mutex_);
    failure_.clear();
  }
  // An output that gave no error text yields the generic cannot-open message, so Failure is never
  // empty after a failed Open.
  const auto fail = [this](std::string reason) {
    std::lock_guard lock(mutex_);
    failure_ = reason.empty() ? kCannotOpen : std::move(reason);
    return false;
  };
  if (rate == 0 || (channels != 1 && channels != 2)) {
    return fail("the sound device cannot play " + std::to_string(channels) + " channels at " +
                std::to_string(rate) + " Hz");
  }
  OutputFactory factory;
  // The factory replaces only the default choice; an explicit card number always goes to ALSA.
  // Copying it under the lock lets SetOutputFactory run concurrently.
  if (device < 0) {
    std::lock_guard lock(g_settingMutex);
    factory = g_factory;
  }
  std::string name;
  std::string error;
  std::unique_ptr<PcmOutput> output;
  if (factory) {
    output = factory();
    if (output && !output->Open(rate, channels)) {
      error = output->ErrorText();
      output.reset();
    }
    name = "custom";
  } else {
    // Card N becomes "alsa:plughw:N", e.g. device 2 gives "alsa:plughw:2", which OpenOutput treats
    // as explicit and so never falls back to the null device.
    const std::string selection = device < 0 ? SoundSelection() : kAlsaPrefix + ("plughw:" + std::to_string(device));
    Result<std::unique_ptr<PcmOutput>> opened = OpenOutput(selection, rate, channels, name);
    if (opened) {
      output = std::move(opened).Value();
    } else {
      error = opened.Reason();
    }
  }
  if (!output) return fail(std::move(error));

  // Nonblocking, so DrainWake returns at once when nothing was signalled.
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    output->Close();
    return fail(std::system_category().message(errno));
  }
  rate_ = rate;
  channels_ = channels;
  callback_ = callback;
  deviceName_ = name;
  volume_.store(65535, std::memory_order_relaxed);
  // The writer scales samples here when the volume is below full, so it never allocates.
  scratch_.assign(static_cast<size_t>(output->ChunkFrames()) * channels, 0);
  // All ring and position state is set before the writer starts, since the writer reads it from
  // its first pass.
  head_ = count_ = written_ = 0;
  quit_ = resetRequested_ = lost_ = false;
  framesWritten_ = snapPlayed_ = snapWritten_ = 0;
  snapTime_ = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    // Published under the lock because GetPosition tests output_ under mutex_ from other threads.
    output_ = std::move(output);
  }
  try {
    writer_ = std::thread([this] { WriterMain(); });
  } catch (const std::system_error&) {
    // If no thread can be started, everything opened so far is undone, so a failed Open leaves
    // nothing open.
    output_->Close();
    std::lock_guard lock(mutex_);
    output_.reset();
    ::close(wakeFd_);
    wakeFd_ = -1;
    deviceName_.clear();
    return fail("no thread for the sound device");
  }
  // Sample scaling is ours, so every device supports volume.
  volumeControl_ = true;
  return true;
}

void WaveDevice::Reset() {
  if (!output_) return;
  // Inside OnDone on the writer thread, waiting for the writer would deadlock, so the writer drops
  // and returns the buffers itself.
  if (std::this_thread::get_id() == writer_.get_id()) {
    output_->Drop();
    ReturnAll();
    return;
  }
  std::unique_lock lock(mutex_);
  // The generation is captured before the request, so the wait ends only on a bump made after it.
  const uint64_t generation = resetGeneration_;
  resetRequested_ = true;
  lock.unlock();
  Wake();
  lock.lock();
  resetDone_.wait(lock, [&] { return resetGeneration_ != generation; });
}

size_t WaveDevice::Reclaim(std::vector<int16_t>& pcm) {
  if (!output_) return 0;
  // The writer owns the partly written buffer's progress, so it does the taking back.
  std::unique_lock lock(mutex_);
  // When every queued buffer is fully written, nothing can be taken back and no round trip to the
  // writer is made.
  if (count_ == written_) return 0;
  const uint64_t generation = resetGeneration_;
  reclaimInto_ = &pcm;
  reclaimedFrames_ = 0;
  lock.unlock();
  Wake();
  lock.lock();
  resetDone_.wait(lock, [&] { return resetGeneration_ != generation; });
  reclaimInto_ = nullptr;
  // If a reset or a lost device answered the request instead, reclaimedFrames_ stays 0 and nothing
  // was appended.
  return reclaimedFrames_;
}

void WaveDevice::Close() {
  // Reset returns every queued buffer before quit_ is set, so each OnDone arrives before Close
  // returns.
  if (!output_) return;
  Reset();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  Wake();
  // Joined before the output is closed, because the writer uses output_ until it leaves its loop.
  writer_.join();
  output_->Close();
  {
    std::lock_guard lock(mutex_);
    output_.reset();
  }
  ::close(wakeFd_);
  wakeFd_ = -1;
  volumeControl_ = false;
  deviceName_.clear();
  callback_ = nullptr;
}

bool WaveDevice::Prepare(wavehdr_tag* header) {
  if (header == nullptr || header->data == nullptr) return false;
  // A freshly prepared buffer also reads as done, i.e. not in the device.
  header->flags |= kWaveHeaderPrepared | kWaveHeaderDone;
  return true;
}

bool WaveDevice::Unprepare(wavehdr_tag* header) {
  if (header == nullptr || (header->flags & kWaveHeaderInQueue) != 0) return false;
  header->flags &= ~kWaveHeaderPrepared;
  return true;
}

bool WaveDevice::Write(wavehdr_tag* header) {
  if (!output_ || header == nullptr || (header->flags & kWaveHeaderPrepared) == 0 ||
      (header->flags & kWaveHeaderInQueue) != 0 || header->bytesUsed > header->bufferLength) {
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // The new entry goes in slot (head_ + count_) mod 32; e.g. head_ 30 and count_ 5 put it in
    // slot 3.
    if (count_ == kMaxQueued) return false;
    header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
    entries_[(head_ + count_) % kMaxQueued] = Entry{header, 0, 0};
    ++count_;
  }
  Wake();
  return true;
}

bool WaveDevice::IsLost() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

std::string WaveDevice::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void WaveDevice::SetVolume(uint16_t volume) { volume_.store(volume, std::memory_order_relaxed); }

uint32_t WaveDevice::GetPosition() const {
  std::lock_guard lock(mutex_);
  if (!output_) return 0;
  uint64_t played = snapPlayed_;
  // Extrapolates only while written frames remain unheard, capped at snapWritten_; e.g. at 44100
  // Hz, 10 ms after a snapshot of 1000 played and 5000 written gives 1441.
  if (played < snapWritten_) {
    // Between the writer's updates the device keeps playing at its rate.
    const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - snapTime_)
                               .count();
    played = std::min<uint64_t>(
        snapWritten_, played + static_cast<uint64_t>(elapsedUs) * rate_ / 1000000ULL);
  }
  return static_cast<uint32_t>(played);
}

void WaveDevice::Wake() {
  // Each write adds one to the eventfd counter; several wakes before a drain merge into one.
  const uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void WaveDevice::DrainWake() {
  uint64_t value = 0;
  (void)!::read(wakeFd_, &value, sizeof value);
}

void WaveDevice::ReturnAll() {
  // Headers are copied out under the lock and handed back after it is released, so OnDone runs
  // without mutex_ held.
  std::array<wavehdr_tag*, kMaxQueued> done{};
  unsigned n = 0;
  {
    std::lock_guard lock(mutex_);
    for (; n < count_; ++n) done[n] = entries_[(head_ + n) % kMaxQueued].header;
    // Everything came back, so the ring and the frame counters restart at zero, which is why
    // GetPosition reads 0 after a reset.
    head_ = count_ = written_ = 0;
    framesWritten_ = snapPlayed_ = snapWritten_ = 0;
    snapTime_ = std::chrono::steady_clock::now();
  }
  for (unsigned i = 0; i < n; ++i) {
    done[i]->flags = (done[i]->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
    if (callback_ != nullptr) callback_->OnDone(done[i]);
  }
}

void WaveDevice::TakeBackUnwritten() {
  std::array<wavehdr_tag*, kMaxQueued> done{};
  unsigned n = 0;
  {
    std::lock_guard lock(mutex_);
    std::vector<int16_t>& pcm = *reclaimInto_;
    const unsigned frameBytes = channels_ * 2;
    // Entries before written_ stay queued to be heard; entries from written_ on are taken back in
    // ring order.
    const unsigned untouched = written_;
    for (unsigned i = untouched; i < count_; ++i) {
      Entry& entry = entries_[(head_ + i) % kMaxQueued];
      const auto* samples = reinterpret_cast<const int16_t*>(entry.header->data);
      const uint32_t totalFrames = entry.header->bytesUsed / frameBytes;
      // Only frames from offsetFrames on are appended; e.g. a 1000-frame buffer with 300 frames
      // written contributes its last 700.
      pcm.insert(pcm.end(), samples + size_t(entry.offsetFrames) * channels_, samples + size_t(totalFrames) * channels_);
      reclaimedFrames_ += totalFrames - entry.offsetFrames;
      // A partly written buffer stays queued, shortened to what the output took, and joins the
      // written prefix ending at the current frame count, so RetireHeard returns it once heard.
      if (i == untouched && entry.offsetFrames > 0) {
        entry.header->bytesUsed = entry.offsetFrames * frameBytes;
        entry.endFrame = framesWritten_;
        ++written_;
      } else {
        done[n++] = entry.header;
      }
    }
    // Taken-back entries leave the ring, so count_ falls to written_, which may have grown by the
    // kept partial buffer.
    count_ = written_;
  }
  for (unsigned i = 0; i < n; ++i) {
    done[i]->flags = (done[i]->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
    if (callback_ != nullptr) callback_->OnDone(done[i]);
  }
}

void WaveDevice::RetireHeard(uint64_t played) {
  for (;;) {
    wavehdr_tag* header = nullptr;
    {
      std::lock_guard lock(mutex_);
      // The snapshot is refreshed on every pass, even when nothing retires, so GetPosition
      // extrapolates from the newest point.
      snapPlayed_ = played;
      snapWritten_ = framesWritten_;
      snapTime_ = std::chrono::steady_clock::now();
      // Buffers retire strictly in order from head_, each once the played count reaches the frame
      // count just after its last frame.
      if (written_ == 0 || entries_[head_].endFrame > played) return;
      header = entries_[head_].header;
      head_ = (head_ + 1) % kMaxQueued;
      --count_;
      --written_;
    }
    header->flags = (header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
    if (callback_ != nullptr) callback_->OnDone(header);
  }
}

void WaveDevice::WriteSome(Entry& entry) {
  const unsigned frameBytes = channels_ * 2;
  // Bytes that do not fill a whole frame are never played; e.g. 4099 bytes in stereo give 1024
  // frames.
  const uint32_t totalFrames = entry.header->bytesUsed / frameBytes;
  // At most one chunk per call, so the writer returns to its loop often enough to see resets,
  // quits and take-backs.
  const uint32_t frames = std::min<uint32_t>(
      totalFrames - entry.offsetFrames, static_cast<uint32_t>(output_->ChunkFrames()));
  long taken = 0;
  if (frames > 0) {
    const auto* samples = reinterpret_cast<const int16_t*>(entry.header->data) +
                          static_cast<size_t>(entry.offsetFrames) * channels_;
    const uint32_t volume = volume_.load(std::memory_order_relaxed);
    if (volume != 65535) {
      const size_t count = static_cast<size_t>(frames) * channels_;
      for (size_t i = 0; i < count; ++i) {
        // Integer scaling keeps 65535 exact and 0 silent; e.g. sample 20000 at volume 32768
        // becomes 10000.
        scratch_[i] = static_cast<int16_t>(static_cast<int32_t>(samples[i]) *
                                           static_cast<int32_t>(volume) / 65535);
      }
      samples = scratch_.data();
    }
    taken = output_->Write(samples, frames);
    if (taken < 0) {
      // The device is gone: hand everything back unplayed so that no one waits for it.
      std::string reason = output_->ErrorText();
      {
        std::lock_guard lock(mutex_);
        lost_ = true;
        failure_ = reason.empty() ? kStoppedWorking : std::move(reason);
      }
      ReturnAll();
      return;
    }
    // Nothing was taken: waits up to 500 ms for the output to become writable or a wake, then the
    // loop looks at the state again.
    if (taken == 0) {
      output_->WaitWritable(wakeFd_, 500);
      return;
    }
  }
  std::lock_guard lock(mutex_);
  // Updated under the lock because Reclaim reads count_ and written_ from the calling thread.
  entry.offsetFrames += static_cast<uint32_t>(taken);
  framesWritten_ += static_cast<uint64_t>(taken);
  if (entry.offsetFrames >= totalFrames) {
    entry.endFrame = framesWritten_;
    ++written_;
  }
}

void WaveDevice::WriterMain() {
  if (callback_ != nullptr) callback_->OnOpen();
  for (;;) {
    // Drained before looking at the state, so that a wake-up after the look is not lost.
    DrainWake();
    Entry* next = nullptr;
    bool reset = false;
    bool lost = false;
    bool reclaim = false;
    {
      std::lock_guard lock(mutex_);
      // A pending reset is served before quit, so Close's own Reset completes before the loop
      // ends.
      if (resetRequested_) {
        reset = true;
      } else if (quit_) {
        break;
      }
      // Once the device is lost, buffers queued later come back on the next pass instead of being
      // written.
      lost = lost_ && count_ > 0;
      // Reset and lost paths return every buffer and release a waiting Reclaim themselves, so a
      // take-back runs only without them.
      reclaim = reclaimInto_ != nullptr && !reset && !lost;
      if (written_ < count_) next = &entries_[(head_ + written_) % kMaxQueued];
    }
    if (reclaim) {
      TakeBackUnwritten();
      std::lock_guard lock(mutex_);
      reclaimInto_ = nullptr;
      ++resetGeneration_;
      resetDone_.notify_all();
      continue;
    }
    if (reset || lost) {
      if (reset) output_->Drop();
      ReturnAll();
      {
        std::lock_guard lock(mutex_);
        // A lost device with no waiter just loops on; otherwise the waiting Reset or Reclaim is
        // released by the generation bump.
        if (!reset && reclaimInto_ == nullptr) continue;
        // A take-back waiting meanwhile finds nothing left.
        reclaimInto_ = nullptr;
        resetRequested_ = false;
        ++resetGeneration_;
        resetDone_.notify_all();
      }
      continue;
    }
    const uint64_t delay = output_->Delay();
    // Frames heard are those written minus the output's delay, floored at zero; e.g. 10000 written
    // with 2000 delayed gives 8000.
    const uint64_t played = framesWritten_ > delay ? framesWritten_ - delay : 0;
    RetireHeard(played);

    if (next != nullptr) {
      WriteSome(*next);
      continue;
    }
    int timeoutMs = -1;
    {
      std::lock_guard lock(mutex_);
      if (written_ > 0) {
        // Nothing left to write: sleep until the oldest buffer should have been heard.
        const uint64_t endFrame = entries_[head_].endFrame;
        const uint64_t ahead = endFrame > played ? endFrame - played : 0;
        // Sleeps until the oldest written buffer should be heard, clamped to 1-100 ms; e.g. 4410
        // frames ahead at 44100 Hz gives 101, cut to 100. With nothing written, poll waits for a
        // wake alone.
        timeoutMs = static_cast<int>(std::clamp<uint64_t>(ahead * 1000 / rate_ + 1, 1, 100));
      }
    }
    pollfd fd{wakeFd_, POLLIN, 0};
    (void)poll(&fd, 1, timeoutMs);
  }
  if (callback_ != nullptr) callback_->OnClose();
}

}  // namespace kestrune
