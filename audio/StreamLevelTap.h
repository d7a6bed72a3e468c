// Measures the level envelope of the audio that streams through the session (played or saved)
// on a worker of its own, without slowing the stream: the tap sits between the connection (or
// file source) and the sink the session installed, hands every byte on to that sink, and keeps a
// copy that its worker decodes (LevelScan) into peaks per 100 ms step of the segment.
//
// The window thread announces each stream before its bytes flow (BeginStream: where in its
// segment it starts; PassStream: its bytes are not to be measured) and its end once all of its
// bytes have been written (EndStream); the bytes of a stream that is stopped midway simply stop,
// and the next announcement cuts it off. Finished steps are collected with TakeSteps.
//
// The copy never makes the producer wait: when the worker falls more than kMaxQueuedBytes
// behind (a save faster than decoding), the rest of that stream goes unmeasured. A step is only
// reported when the stream covered all of it.
//
// Threads: Write on the producing thread; everything else on the window thread. Stop (also the
// destructor) ends the worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "audio/LevelSteps.h"
#include "foundation/IWrite1.h"
#include "foundation/ThreadClass.h"
#include "segments/Mp3StreamFormat.h"

namespace kestrune {

class StreamLevelTap final : public IWrite1, private ThreadClass {
 public:
  static constexpr size_t kMaxQueuedBytes = 4u << 20;

  // Where a stream lies: it starts `offsetMs` into a segment of `durationMs` (which it reaches
  // when `toSegmentEnd`), in `format`.
  struct Stream {
    uint64_t id = 0;
    Mp3StreamFormat format;
    uint32_t offsetMs = 0;
    uint32_t durationMs = 0;
    bool toSegmentEnd = false;
  };

  StreamLevelTap();
  ~StreamLevelTap() override;

  // Where the bytes go on; nullptr drops them. The producer may be writing meanwhile: a Write
  // under way finishes on the old target (whoever needs it finished waits for the producer, as
  // ClientDispatcher::SetAudioSink does).
  void SetTarget(IWrite1* target);

  void BeginStream(const Stream& stream);
  void PassStream();
  void EndStream();
  // The steps measured since the last call; their id is the stream's.
  [[nodiscard]] std::vector<LevelSteps> TakeSteps();
  // Ends the worker; what it had not measured is dropped.
  void Stop();

  // The target's answer; the copy is made whatever it is.
  [[nodiscard]] bool Write(const void* data, uint32_t size) override;

 private:
  enum class Kind { kBytes, kBegin, kPass, kEnd, kCut };
  struct Item {
    Kind kind = Kind::kBytes;
    std::vector<uint8_t> bytes;
    Stream stream;
  };
  class QueueReader;

  void Run() override;
  void OnStopRequest() override;
  void Announce(Item item);
  void Measure(const Stream& stream);

  std::atomic<IWrite1*> target_{nullptr};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;        // guarded by mutex_
  size_t queuedBytes_ = 0;        // guarded by mutex_
  bool measuring_ = false;        // guarded by mutex_: the bytes written now belong to a begun stream
  bool stopping_ = false;         // guarded by mutex_
  std::vector<LevelSteps> done_;  // guarded by mutex_
};

}  // namespace kestrune
