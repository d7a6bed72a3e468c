#include "audio/StreamLevelTap.h"

#include <algorithm>

#include "audio/LevelScan.h"
#include "foundation/CWin32Task.h"
#include "segments/LevelEnvelope.h"

namespace kestrune {

namespace {

// Steps handed over at a time while a save streams faster than real time.
constexpr size_t kPublishSteps = 64;

}  // namespace

// The bytes of one stream, in order, for the worker's decoder; ends (Read gives 0) at the
// stream's end, at its cut-off, or where the next stream is announced (left in the queue).
class StreamLevelTap::QueueReader final : public IMp3Reader {
 public:
  QueueReader(StreamLevelTap& tap, LevelStepRuns& runs) : tap_(tap), runs_(runs) {}

  uint32_t Read(void* buffer, uint32_t size) override {
    std::unique_lock lock(tap_.mutex_);
    if (tap_.queue_.empty()) {
      // About to wait for the producer: what was measured so far is shown meanwhile.
      lock.unlock();
      runs_.Flush();
      lock.lock();
      tap_.changed_.wait(lock, [&] { return !tap_.queue_.empty() || tap_.stopping_; });
    }
    if (tap_.stopping_ || tap_.queue_.empty()) return 0;
    Item& front = tap_.queue_.front();
    switch (front.kind) {
      case Kind::kBytes: {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, front.bytes.size() - at_));
        std::copy_n(front.bytes.data() + at_, n, static_cast<uint8_t*>(buffer));
        at_ += n;
        if (at_ == front.bytes.size()) {
          tap_.queuedBytes_ -= front.bytes.size();
          tap_.queue_.pop_front();
          at_ = 0;
        }
        return n;
      }
      case Kind::kEnd:
        ended_ = true;
        tap_.queue_.pop_front();
        return 0;
      case Kind::kCut: tap_.queue_.pop_front(); return 0;
      default: return 0;  // the next stream's announcement: this one was cut off
    }
  }

  // The stream's end was announced (all of its bytes arrived).
  [[nodiscard]] bool Ended() const { return ended_; }

 private:
  StreamLevelTap& tap_;
  LevelStepRuns& runs_;
  size_t at_ = 0;
  bool ended_ = false;
};

StreamLevelTap::StreamLevelTap() : ThreadClass("LevelTap") {}

StreamLevelTap::~StreamLevelTap() { Stop(); }

void StreamLevelTap::SetTarget(IWrite1* target) { target_.store(target, std::memory_order_release); }

void StreamLevelTap::Announce(Item item) {
  {
    std::lock_guard lock(mutex_);
    if (item.kind == Kind::kBegin && !IsStarted()) {
      stopping_ = false;
    }
    measuring_ = item.kind == Kind::kBegin;
    queue_.push_back(std::move(item));
  }
  changed_.notify_all();
  if (!IsStarted()) (void)Start(kThreadPriorityBelowNormal);
}

void StreamLevelTap::BeginStream(const Stream& stream) {
  Item item;
  item.kind = Kind::kBegin;
  item.stream = stream;
  Announce(std::move(item));
}

void StreamLevelTap::PassStream() {
  {
    std::lock_guard lock(mutex_);
    if (!measuring_) return;
  }
  Item item;
  item.kind = Kind::kPass;
  Announce(std::move(item));
}

void StreamLevelTap::EndStream() {
  {
    std::lock_guard lock(mutex_);
    if (!measuring_) return;
    measuring_ = false;
    Item item;
    item.kind = Kind::kEnd;
    queue_.push_back(std::move(item));
  }
  changed_.notify_all();
}

bool StreamLevelTap::Write(const void* data, uint32_t size) {
  IWrite1* target = target_.load(std::memory_order_acquire);
  const bool taken = target != nullptr && target->Write(data, size);
  {
    std::lock_guard lock(mutex_);
    if (!measuring_ || stopping_ || size == 0) return taken;
    if (queuedBytes_ + size > kMaxQueuedBytes) {
      // Too far behind: the rest of this stream is not measured.
      measuring_ = false;
      Item cut;
      cut.kind = Kind::kCut;
      queue_.push_back(std::move(cut));
    } else {
      Item item;
      const auto* bytes = static_cast<const uint8_t*>(data);
      item.bytes.assign(bytes, bytes + size);
      queuedBytes_ += size;
      queue_.push_back(std::move(item));
    }
  }
  changed_.notify_all();
  return taken;
}

std::vector<LevelSteps> StreamLevelTap::TakeSteps() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

void StreamLevelTap::Stop() {
  ThreadClass::Stop();
  std::lock_guard lock(mutex_);
  queue_.clear();
  queuedBytes_ = 0;
  measuring_ = false;
}

void StreamLevelTap::OnStopRequest() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void StreamLevelTap::Run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
      if (stopping_) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      if (item.kind == Kind::kBytes) queuedBytes_ -= item.bytes.size();
    }
    // Bytes with no announced stream before them, ends and cut-offs of streams not measured.
    if (item.kind == Kind::kBegin) Measure(item.stream);
  }
}

void StreamLevelTap::Measure(const Stream& stream) {
  const uint64_t startUs = StretchStartUs(stream.format, stream.offsetMs);
  // A stretch cut from the middle of a segment does not sound as the segment does at first.
  const uint64_t startMs = (startUs + 999) / 1000 + (stream.offsetMs > 0 ? kLevelPreRollMs : 0);
  const uint64_t firstStep = (startMs + LevelEnvelope::kStepMs - 1) / LevelEnvelope::kStepMs;
  const uint32_t endMs = std::min(stream.durationMs, LevelEnvelope::kMaxDurationMs);
  if (firstStep * LevelEnvelope::kStepMs >= endMs) return;

  LevelStepRuns runs(stream.id, kPublishSteps, [this](LevelSteps&& steps) {
    std::lock_guard lock(mutex_);
    done_.push_back(std::move(steps));
  });
  StepLevelMeter meter(static_cast<uint32_t>(firstStep * LevelEnvelope::kStepMs), endMs, LevelEnvelope::kStepMs, false,
                       [&runs](const StepLevel& level) { runs.Add(level); });
  QueueReader reader(*this, runs);
  const LevelScanEnd end = ScanMp3Levels(reader, stream.format, startUs, meter);
  // The segment's last, short step counts once the stream has really reached it.
  meter.End(end == LevelScanEnd::kEndOfBytes && reader.Ended() && stream.toSegmentEnd);
  runs.Flush();
}

}  // namespace kestrune
