// Cuts long silences out of decoded PCM as it streams by: a quiet stretch (every 10 ms block's
// peak under the threshold) longer than the minimum gap keeps only its first and last halves
// of the kept length, so the decay before it and the onset after it stay whole and no sound is
// ever cut. Quiet audio is held back while it is not known whether its stretch will be cut.
//
// Each cut is noted as (kept frames before it, frames left out) for the recording clock.
// Used by the decode thread only; allocates only while held audio grows to the gap's length.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrune {

struct SilenceCut {
  uint64_t keptBefore = 0;  // frames kept before the cut, since Setup
  uint64_t skipped = 0;     // frames left out there
};

class SilenceSkipper {
 public:
  static constexpr uint32_t kKeepMs = 300;

  void Setup(unsigned rate, unsigned channels, uint16_t threshold, uint32_t minGapMs);
  // Appends to `out` the frames of `frames` interleaved frames that are played, adding the cuts
  // made to `cuts`.
  void Process(const int16_t* pcm, uint32_t frames, std::vector<int16_t>& out, std::vector<SilenceCut>& cuts);
  // The stream ends (or skipping is switched off): what is held back goes to `out`.
  void Flush(std::vector<int16_t>& out, std::vector<SilenceCut>& cuts);

 private:
  void HandleBlock(const int16_t* block, uint32_t frames, std::vector<int16_t>& out, std::vector<SilenceCut>& cuts);
  void EndQuiet(std::vector<int16_t>& out, std::vector<SilenceCut>& cuts);
  void Emit(const int16_t* pcm, uint32_t frames, std::vector<int16_t>& out);

  unsigned channels_ = 2;
  uint16_t threshold_ = 0;
  uint32_t blockFrames_ = 441;
  uint64_t headFrames_ = 0;
  uint64_t tailFrames_ = 0;
  uint64_t minGapFrames_ = 0;
  std::vector<int16_t> block_;  // the block being gathered
  uint32_t blockFill_ = 0;      // frames in block_
  uint64_t quietRun_ = 0;       // frames of the quiet stretch under way
  std::vector<int16_t> held_;   // quiet audio not yet known to be kept
  uint64_t pendingSkip_ = 0;    // frames left out of the quiet stretch under way
  uint64_t kept_ = 0;           // frames appended to out since Setup
};

}  // namespace kestrune
