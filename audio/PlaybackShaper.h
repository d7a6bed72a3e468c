// Shapes decoded PCM on its way to the sound device: skips long silences (SilenceSkipper) and
// changes the speed with the pitch kept (SoundTouch's time stretching), and keeps the clock
// that tells which moment of the recording the device is playing. Speeds are percent (100 is
// as recorded); at 100 % and without skipping the PCM passes untouched, so that normal playback
// is bit-exact. Once the stretcher has joined a stream it stays in it (also back at 100 %), so
// that speed changes go on without a seam.
//
// The recording's time is counted by what goes in, not what comes out: each output frame of the
// stretcher stands for `tempo` frames of its input, each cut adds the frames it left out, and
// every output chunk is checkpointed so that a played position maps back to the recording.
//
// Used by the decode thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "audio/SilenceSkipper.h"

namespace soundtouch {
class SoundTouch;
}

namespace kestrune {

inline constexpr int kMinSpeedPercent = 50;
inline constexpr int kMaxSpeedPercent = 200;
inline constexpr int kSpeedStepPercent = 25;

class PlaybackShaper {
 public:
  PlaybackShaper();
  ~PlaybackShaper();
  PlaybackShaper(const PlaybackShaper&) = delete;
  PlaybackShaper& operator=(const PlaybackShaper&) = delete;

  // A new output at `rate` Hz and `channels`: everything held is dropped, the clock restarts.
  void Begin(unsigned rate, unsigned channels);
  // Applied to the audio processed from now on. `speedPercent` is kept to 50-200; a
  // `threshold` of 0 switches skipping off.
  void Configure(int speedPercent, uint16_t threshold, uint32_t minGapMs);
  // `frames` interleaved frames of decoded PCM in; the frames to play out (valid until the next
  // call), already checkpointed at the clock.
  [[nodiscard]] std::span<const int16_t> Process(const int16_t* pcm, uint32_t frames);
  // The sound output handed back `reclaimed`, the last output frames, not yet heard: they are
  // made again from the recording at the speed now configured, from the moment they began, and
  // the first milliseconds are faded over from the old ones so that the seam makes no click.
  // Returns what to play in their place; the clock follows. When the recording of that moment
  // is no longer kept, the old frames come back unchanged.
  [[nodiscard]] std::span<const int16_t> Rewind(std::span<const int16_t> reclaimed);
  // The stream ends: the rest of what the skipper and the stretcher hold.
  [[nodiscard]] std::span<const int16_t> Flush();
  // The recording's frames (since Begin) that the output frame `played` stands for.
  [[nodiscard]] uint64_t RecordingFrameAt(uint64_t played);
  [[nodiscard]] bool Stretching() const { return stretcher_ != nullptr; }
  [[nodiscard]] int Speed() const { return speed_; }

 private:
  void StartStretcher();
  void Stretch(const int16_t* pcm, size_t frames, bool flush);
  void Remember(const int16_t* kept, size_t frames);
  void FadeOver();
  void Advance(size_t outFrames, bool exact);
  [[nodiscard]] uint64_t RecordingFrameOfKept(uint64_t kept);

  unsigned rate_ = 44100;
  unsigned channels_ = 2;
  int speed_ = 100;
  uint16_t threshold_ = 0;
  uint32_t minGapMs_ = 0;
  bool skipping_ = false;
  SilenceSkipper skipper_;
  std::unique_ptr<soundtouch::SoundTouch> stretcher_;
  std::vector<int16_t> skipped_;  // the skipper's output
  std::vector<int16_t> out_;      // what goes to the device
  std::vector<float> floats_;
  std::vector<SilenceCut> cuts_;

  // The clock. Kept frames are those out of the skipper (the stretcher's input).
  uint64_t keptIn_ = 0;        // kept frames handed on
  double keptPlayed_ = 0;      // kept frames the output so far stands for
  uint64_t skippedSoFar_ = 0;  // frames cut before the cuts still queued
  uint64_t skipperBase_ = 0;   // kept frames before the skipper was last set up
  std::deque<SilenceCut> pendingCuts_;
  struct Checkpoint {
    uint64_t out = 0;
    uint64_t kept = 0;
    uint64_t recording = 0;
  };
  [[nodiscard]] Checkpoint PointAt(uint64_t out) const;
  uint64_t outTotal_ = 0;
  Checkpoint base_;
  std::deque<Checkpoint> checkpoints_;
  // Cuts the clock has passed, kept while a rewind may still go back before them.
  std::deque<SilenceCut> passedCuts_;

  // The last kept frames, from kept frame `historyBase_` on, for remaking output on a rewind.
  std::vector<int16_t> history_;
  uint64_t historyBase_ = 0;
  // The old output being faded over after a rewind, and how far the fade has come.
  std::vector<int16_t> fadeFrom_;
  size_t fadeAt_ = 0;
};

}  // namespace kestrune
