// Level of the sound being heard. The player feeds it each buffer as it goes to the device
// (one slot per buffer keeps the buffer's peak on a 0-32767 scale, 0 dBFS = 32767, -40 dBFS
// and below = 0); a lookup with the device's played-frame position finds the slot of the
// buffer now audible. Used by one thread only (the decode thread); never allocates.
#pragma once

#include <array>
#include <cstdint>

namespace kestrune {

class PeakMeter {
 public:
  static constexpr unsigned kMaxSlots = 64;

  // Forgets all levels; `slotCount` is capped at kMaxSlots, `framesPerSlot` of 0 counts as 1.
  void Setup(unsigned channels, uint32_t framesPerSlot, unsigned slotCount);
  // Interleaved 16-bit samples, `frames` frames of the configured channel count.
  void Feed(const int16_t* samples, uint32_t frames);
  // Forgets the last `frames` fed (taken back before they were heard) to the nearest whole slot
  // below, so that later lookups find the slots of what is heard in their place.
  void Rewind(uint32_t frames);
  // Ends the current slot early (a stream's last, short buffer) so that it can be looked up.
  void EndSlot();
  // The levels of the slot that holds the frame now being heard; false when there is none
  // (nothing fed beyond `framesPlayed`, or the frame is older than the slots kept).
  [[nodiscard]] bool Lookup(uint32_t framesPlayed, uint16_t& left, uint16_t& right) const;

  [[nodiscard]] uint32_t TotalFrames() const { return totalFrames_; }
  // The meter value of one peak magnitude.
  [[nodiscard]] static uint16_t Scale(uint16_t peak);

 private:
  void CloseSlot();

  unsigned channels_ = 1;
  uint32_t framesPerSlot_ = 1;
  unsigned slotCount_ = 1;
  std::array<uint16_t, kMaxSlots> left_{};
  std::array<uint16_t, kMaxSlots> right_{};
  uint16_t leftPeak_ = 0;
  uint16_t rightPeak_ = 0;
  uint32_t framesInSlot_ = 0;
  unsigned writeIndex_ = 0;
  uint32_t totalFrames_ = 0;
};

}  // namespace kestrune
