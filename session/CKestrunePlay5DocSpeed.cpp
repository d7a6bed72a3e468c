// The document's playback speed and silence skipping: settings of the player only.
#include <algorithm>

#include "audio/PlaybackShaper.h"
#include "audio/SoundActivity.h"
#include "session/CKestrunePlay5Doc.h"

void CKestrunePlay5Doc::SetPlaybackSpeed(int percent) {
  if (player_ != nullptr) player_->SetSpeed(std::clamp(percent, kMinSpeedPercent, kMaxSpeedPercent));
}

void CKestrunePlay5Doc::SetSkipSilence(bool on, int thresholdDb) {
  if (player_ == nullptr) return;
  player_->SetSkipSilence(on ? std::max<uint16_t>(1, SilenceThresholdMagnitude(thresholdDb)) : 0,
                          kDefaultSilenceMinGapMs);
}
