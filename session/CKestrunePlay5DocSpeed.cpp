// The document's playback speed and silence skipping (settings of the player only), and Next /
// Previous sound where the envelope must be measured first.
#include <algorithm>

#include "audio/PlaybackShaper.h"
#include "audio/SoundActivity.h"
#include "cuelist/PlaySave.h"
#include "session/CKestrunePlay5Doc.h"

namespace kestrune {

void CKestrunePlay5Doc::SetPlaybackSpeed(int percent) {
  if (player_ != nullptr) player_->SetSpeed(std::clamp(percent, kMinSpeedPercent, kMaxSpeedPercent));
}

void CKestrunePlay5Doc::SetSkipSilence(bool on, int thresholdDb) {
  if (player_ == nullptr) return;
  player_->SetSkipSilence(on ? std::max<uint16_t>(1, SilenceThresholdMagnitude(thresholdDb)) : 0,
                          kDefaultSilenceMinGapMs);
}

namespace {

constexpr char kNotMeasuredYet[] =
    "The sound ahead is not known yet: a server entry is measured as it plays or is saved";
constexpr char kCannotMeasure[] = "The sound ahead could not be measured: ";

}  // namespace

std::optional<uint32_t> CKestrunePlay5Doc::FindSound(std::shared_ptr<const LevelEnvelope> envelope, uint32_t offsetMs,
                                                     uint32_t lengthMs, uint32_t caretMs, bool next,
                                                     uint16_t threshold) {
  const SoundSeek::Result result = soundSeek_.Begin({std::move(envelope), offsetMs, lengthMs, caretMs, threshold, next});
  if (result.state == SoundSeek::State::kFound) return result.startMs;
  if (result.state == SoundSeek::State::kWaiting && IsRemote() && GetMachineState() != PlaySave::PLAYING) {
    soundSeek_.Cancel();
    host_.SetStatusText(kNotMeasuredYet);
  }
  return std::nullopt;
}

void CKestrunePlay5Doc::CollectLevelEnvelopes() {
  levels_.Collect();
  if (!soundSeek_.Waiting()) return;
  if (const std::string failure = levels_.TakeFailure(); !failure.empty()) {
    soundSeek_.Cancel();
    host_.SetStatusText(kCannotMeasure + failure);
    return;
  }
  if (IsRemote() && GetMachineState() != PlaySave::PLAYING) {
    // The stream that was filling it in has ended short of the sound.
    soundSeek_.Cancel();
    host_.SetStatusText(kNotMeasuredYet);
    return;
  }
  const std::optional<SoundSeek::Result> result = soundSeek_.Retry();
  if (result && result->state == SoundSeek::State::kFound) host_.PlaceCaret(result->startMs);
}

}  // namespace kestrune
