// Next sound / Previous sound and the speed steps of the player panel, without the windows.
//
// The stretches of sound come from the segment's level envelope with the detector the player
// skips silence with (SoundActivity), as far as the envelope is known: a search that meets an
// unknown step before finding a stretch says so, and the caller measures or fetches ahead.
//
// Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The speed steps and the detector's defaults, for the windows too.
#include "audio/PlaybackShaper.h"
#include "audio/SoundActivity.h"

namespace kestrune {

class LevelEnvelope;

struct SoundSearch {
  std::optional<uint32_t> startMs;  // where the stretch found begins, in ms into the entry
  bool unknownAhead = false;        // an unknown step was met before a stretch was found
};

// The entry covers [offsetMs, offsetMs + lengthMs) of the envelope's segment; `caretMs` is in
// the entry. Next: the first stretch beginning after the caret. Previous: the last one beginning
// more than `kPreviousGraceMs` before it (so that a second press goes one further back).
inline constexpr uint32_t kPreviousGraceMs = 500;
[[nodiscard]] SoundSearch FindNextSound(const LevelEnvelope& envelope, uint32_t offsetMs, uint32_t lengthMs,
                                        uint32_t caretMs, uint16_t threshold, uint32_t minGapMs);
[[nodiscard]] SoundSearch FindPreviousSound(const LevelEnvelope& envelope, uint32_t offsetMs, uint32_t lengthMs,
                                            uint32_t caretMs, uint16_t threshold, uint32_t minGapMs);

// The speed steps (percent): one step slower or faster, kept within 50-200.
[[nodiscard]] int SlowerSpeed(int percent);
[[nodiscard]] int FasterSpeed(int percent);
// "1.25x", "0.5x", "2.0x".
[[nodiscard]] std::string SpeedText(int percent);

}  // namespace kestrune
