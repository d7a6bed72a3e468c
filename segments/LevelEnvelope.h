// The level envelope of one segment's audio: for every step of 100 ms from the segment's start,
// the peak sample magnitude of the decoded audio (0-32767, the larger of the channels), or
// nothing while that step has not been measured yet. Two bytes a step: an hour takes 72 KB.
//
// Steps fill in as the audio is decoded (all of a local file's segment on a worker, a server's
// as it is played or saved), so any part of the envelope may be known or unknown; KnownRanges
// and FirstUnknown tell which. Whoever reads it for a decision (drawing, finding the next
// stretch of sound) must treat an unknown step as "not known", never as silence.
//
// A plain value; one thread at a time (the session keeps it on the window thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrune {

class LevelEnvelope {
 public:
  static constexpr uint32_t kStepMs = 100;
  static constexpr uint16_t kMaxPeak = 32767;
  // Segments that claim more than two days (a damaged index) are measured over the first two
  // days only: the envelope must stay small whatever the index says.
  static constexpr uint32_t kMaxDurationMs = 48u * 3600u * 1000u;

  // Steps [first, end).
  struct StepRange {
    size_t first = 0;
    size_t end = 0;
    friend bool operator==(const StepRange&, const StepRange&) = default;
  };

  // Every step unknown. The last step may be shorter than kStepMs.
  explicit LevelEnvelope(uint32_t durationMs);

  [[nodiscard]] uint32_t DurationMs() const { return durationMs_; }
  [[nodiscard]] size_t StepCount() const { return peaks_.size(); }
  // The step that holds `ms` (StepCount() or beyond for a time past the end).
  [[nodiscard]] static size_t StepAt(uint32_t ms) { return ms / kStepMs; }
  [[nodiscard]] static uint32_t StepStartMs(size_t step) { return static_cast<uint32_t>(step * kStepMs); }

  [[nodiscard]] bool IsKnown(size_t step) const { return step < peaks_.size() && peaks_[step] != kUnknown; }
  // The peak of a known step; nothing for an unknown step or one past the end.
  [[nodiscard]] std::optional<uint16_t> Peak(size_t step) const;
  // Measures steps from `firstStep` on (those past the end are dropped; peaks above kMaxPeak
  // count as kMaxPeak). A step measured again takes the new value.
  void SetPeaks(size_t firstStep, std::span<const uint16_t> peaks);

  [[nodiscard]] size_t KnownCount() const { return known_; }
  [[nodiscard]] bool IsComplete() const { return known_ == peaks_.size(); }
  // The first unknown step at or after `from`; StepCount() when there is none.
  [[nodiscard]] size_t FirstUnknown(size_t from = 0) const;
  // The runs of known steps, in order.
  [[nodiscard]] std::vector<StepRange> KnownRanges() const;
  // True when every step of the envelope that overlaps [fromMs, toMs) is known (an empty span,
  // or one past the steps kept, is covered).
  [[nodiscard]] bool Covers(uint32_t fromMs, uint32_t toMs) const;

  // The largest known peak among the steps that overlap [fromMs, toMs) (at least the step at
  // fromMs); false when none of them is known. Quick over long spans (a pixel column of a
  // day-long segment spans hundreds of steps): whole blocks of steps are looked at as one.
  [[nodiscard]] bool PeakOver(uint32_t fromMs, uint32_t toMs, uint16_t& peak) const;

  // Changes with every SetPeaks that changes a step: a drawing made at one revision is still
  // right while the revision stays.
  [[nodiscard]] uint64_t Revision() const { return revision_; }

 private:
  static constexpr uint16_t kUnknown = 0xFFFF;
  static constexpr size_t kBlockSteps = 64;

  void UpdateBlock(size_t block);

  uint32_t durationMs_;
  std::vector<uint16_t> peaks_;
  // The largest known peak of each block of kBlockSteps steps; kUnknown while none is known.
  std::vector<uint16_t> blocks_;
  size_t known_ = 0;
  uint64_t revision_ = 0;
};

}  // namespace kestrune
