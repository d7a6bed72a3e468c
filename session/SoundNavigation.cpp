#include "session/SoundNavigation.h"

#include <algorithm>
#include <vector>

#include "audio/PlaybackShaper.h"
#include "audio/SoundActivity.h"
#include "segments/LevelEnvelope.h"

namespace kestrune {

namespace {

struct KnownStretches {
  std::vector<SoundStretch> stretches;  // in ms into the entry
  uint32_t knownEndMs = 0;              // the steps are known up to here (in the entry)
  bool complete = false;                // known to the entry's end
};

// The stretches of the entry from `fromMs` (in the entry) up to its first unknown step.
KnownStretches Stretches(const LevelEnvelope& envelope, uint32_t offsetMs, uint32_t lengthMs, uint32_t fromMs,
                         uint16_t threshold, uint32_t minGapMs) {
  KnownStretches known;
  const uint64_t entryEnd = uint64_t(offsetMs) + lengthMs;
  SoundActivity activity(threshold, minGapMs, [&](const SoundStretch& s) {
    // Steps straddle the entry's start: a stretch is clipped to the entry.
    const uint32_t from = s.fromMs > offsetMs ? s.fromMs - offsetMs : 0;
    const uint32_t to = s.toMs > offsetMs ? s.toMs - offsetMs : 0;
    known.stretches.push_back({from, to});
  });
  size_t step = LevelEnvelope::StepAt(offsetMs + fromMs);
  for (; step < envelope.StepCount() && LevelEnvelope::StepStartMs(step) < entryEnd; ++step) {
    const std::optional<uint16_t> peak = envelope.Peak(step);
    if (!peak) break;
    activity.Add(LevelEnvelope::StepStartMs(step), LevelEnvelope::kStepMs, *peak);
  }
  const uint64_t stoppedAt = LevelEnvelope::StepStartMs(step);
  known.complete = stoppedAt >= entryEnd || step >= envelope.StepCount();
  known.knownEndMs =
      static_cast<uint32_t>(std::min<uint64_t>(stoppedAt, entryEnd) - std::min<uint64_t>(stoppedAt, offsetMs));
  activity.End();
  return known;
}

}  // namespace

SoundSearch FindNextSound(const LevelEnvelope& envelope, uint32_t offsetMs, uint32_t lengthMs, uint32_t caretMs,
                          uint16_t threshold, uint32_t minGapMs) {
  // From the caret's step on: the stretch under way there does not count, since it began
  // before the caret (or at it, after an earlier Next).
  const KnownStretches known = Stretches(envelope, offsetMs, lengthMs, caretMs, threshold, minGapMs);
  for (const SoundStretch& s : known.stretches) {
    if (s.fromMs > caretMs) return {s.fromMs, false};
  }
  return {std::nullopt, !known.complete};
}

SoundSearch FindPreviousSound(const LevelEnvelope& envelope, uint32_t offsetMs, uint32_t lengthMs, uint32_t caretMs,
                              uint16_t threshold, uint32_t minGapMs) {
  const KnownStretches known = Stretches(envelope, offsetMs, lengthMs, 0, threshold, minGapMs);
  std::optional<uint32_t> found;
  for (const SoundStretch& s : known.stretches) {
    if (uint64_t(s.fromMs) + kPreviousGraceMs >= caretMs) break;
    found = s.fromMs;
  }
  if (found) return {found, false};
  return {std::nullopt, known.knownEndMs < caretMs && !known.complete};
}

int SlowerSpeed(int percent) { return std::max(kMinSpeedPercent, percent - kSpeedStepPercent); }

int FasterSpeed(int percent) { return std::min(kMaxSpeedPercent, percent + kSpeedStepPercent); }

std::string SpeedText(int percent) {
  std::string text = std::to_string(percent / 100) + "." + std::to_string(percent % 100 / 10);
  if (percent % 10 != 0) text += std::to_string(percent % 10);
  return text + "x";
}

}  // namespace kestrune
