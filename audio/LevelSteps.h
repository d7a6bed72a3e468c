// Peaks of consecutive 100 ms steps of a segment, as the level workers hand them to the session
// (which keeps them in the segment's LevelEnvelope), and the collector that turns a meter's
// steps into such runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "audio/StepLevelMeter.h"
#include "segments/LevelEnvelope.h"

namespace kestrune {

struct LevelSteps {
  uint64_t id = 0;  // whose steps: the stream or job the session named
  size_t firstStep = 0;
  std::vector<uint16_t> peaks;
};

// A StepLevelMeter's sink (steps of LevelEnvelope::kStepMs): consecutive steps gather into one
// run, handed over when it reaches `maxRun` steps, when a step is missing between two (no sample
// reached it), and on Flush. Used by one thread.
class LevelStepRuns {
 public:
  using Hand = std::function<void(LevelSteps&&)>;

  LevelStepRuns(uint64_t id, size_t maxRun, Hand hand) : run_{id, 0, {}}, maxRun_(maxRun), hand_(std::move(hand)) {}

  void Add(const StepLevel& level) {
    const size_t step = LevelEnvelope::StepAt(level.offsetMs);
    if (step != run_.firstStep + run_.peaks.size() || run_.peaks.size() >= maxRun_) {
      Flush();
      run_.firstStep = step;
    }
    run_.peaks.push_back(level.peak);
  }

  void Flush() {
    if (run_.peaks.empty()) return;
    LevelSteps next{run_.id, run_.firstStep + run_.peaks.size(), {}};
    hand_(std::exchange(run_, std::move(next)));
  }

 private:
  LevelSteps run_;
  size_t maxRun_;
  Hand hand_;
};

}  // namespace kestrune
