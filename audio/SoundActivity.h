// Tells sound from silence in a stream of levels: a step (or block) whose peak stays under the
// threshold is quiet, and the stretches of sound are the runs of loud steps, two of them joined
// when the quiet between them is shorter than the minimum gap. The same rule serves the
// activity listing, Next/Previous sound over a level envelope and the silence skipping of the
// player, so that all three agree on where sound is.
//
// Used by one thread at a time; never blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrune {

// The defaults the player and kestrune-cli share.
inline constexpr int kDefaultSilenceThresholdDb = -45;
inline constexpr uint32_t kDefaultSilenceMinGapMs = 1500;

// The 16-bit peak magnitude of `dbfs` (0 dBFS is 32767); a threshold of 0 or above is full scale.
[[nodiscard]] uint16_t SilenceThresholdMagnitude(double dbfs);

struct SoundStretch {
  uint32_t fromMs = 0;
  uint32_t toMs = 0;  // exclusive
  friend bool operator==(const SoundStretch&, const SoundStretch&) = default;
};

class SoundActivity {
 public:
  using Sink = std::function<void(const SoundStretch&)>;

  SoundActivity(uint16_t threshold, uint32_t minGapMs, Sink sink)
      : threshold_(threshold), minGapMs_(minGapMs), sink_(std::move(sink)) {}

  // The step starting `offsetMs` and lasting `lengthMs` had the peak `peak`; steps come in order.
  // A step that does not follow the one before (time the levels do not cover) counts as quiet.
  void Add(uint32_t offsetMs, uint32_t lengthMs, uint16_t peak);
  // The levels ended: the stretch under way goes to the sink.
  void End();

  [[nodiscard]] bool IsQuiet(uint16_t peak) const { return peak < threshold_; }

 private:
  uint16_t threshold_;
  uint32_t minGapMs_;
  Sink sink_;
  bool open_ = false;  // a stretch is under way
  SoundStretch stretch_;
};

// The stretches of sound in peaks of equal steps from 0 (a level envelope's known steps).
[[nodiscard]] std::vector<SoundStretch> FindSoundStretches(const std::vector<uint16_t>& peaks, uint32_t stepMs,
                                                           uint16_t threshold, uint32_t minGapMs);

}  // namespace kestrune
