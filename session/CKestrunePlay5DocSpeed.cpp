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

constexpr char kNotKnown[] = "The sound ahead is not known: the server sent no audio for it";
constexpr char kCannotMeasure[] = "The sound ahead could not be measured: ";
constexpr char kCannotFetch[] = "The sound ahead could not be fetched: ";

}  // namespace

std::optional<uint32_t> CKestrunePlay5Doc::FindSound(std::shared_ptr<const LevelEnvelope> envelope, uint32_t offsetMs,
                                                     uint32_t lengthMs, uint32_t caretMs, bool next,
                                                     uint16_t threshold) {
  // The earlier search's fetch is of no use to this one. A failure collected and not reported
  // belongs to no search; the envelope's worker is asked again below and reports its own.
  levels_.CancelFetch();
  (void)levels_.TakeFailure();
  const LevelEnvelope* measured = envelope.get();
  const SoundSeek::Result result =
      soundSeek_.Begin({std::move(envelope), offsetMs, lengthMs, caretMs, threshold, next});
  if (result.state == SoundSeek::State::kFound) return result.startMs;
  if (result.state != SoundSeek::State::kWaiting) return std::nullopt;
  if (!IsRemote()) {
    levels_.AskAgain(measured);
    return std::nullopt;
  }
  // A stretch starts after a gap: Next measures from that far before the caret. Previous goes
  // back from the caret piece by piece, the nearest stretch first.
  const uint64_t caret = uint64_t(offsetMs) + std::min(caretMs, lengthMs);
  const uint64_t end = uint64_t(offsetMs) + lengthMs;
  ServerLevelFetch::Job job;
  job.server = server_;
  job.user = user_;
  job.digest = loginDigest_;
  job.archive = archiveName_;
  job.forward = next;
  job.fromMs = next ? static_cast<uint32_t>(std::max<uint64_t>(
                          offsetMs, caret > kDefaultSilenceMinGapMs ? caret - kDefaultSilenceMinGapMs : 0))
                    : offsetMs;
  job.toMs = static_cast<uint32_t>(std::min<uint64_t>(next ? end : caret, UINT32_MAX));
  if (!levels_.FetchAhead(measured, std::move(job))) {
    soundSeek_.Cancel();
    host_.SetStatusText(kNotKnown);
  }
  return std::nullopt;
}

void CKestrunePlay5Doc::CancelSoundSearch() {
  soundSeek_.Cancel();
  levels_.CancelFetch();
}

void CKestrunePlay5Doc::CollectLevelEnvelopes() {
  // Before its steps are collected: a fetch seen done has handed all of them over.
  const ServerLevelFetch::State fetch = levels_.FetchState();
  levels_.Collect();
  if (!soundSeek_.Waiting()) return;
  if (const std::string failure = levels_.TakeFailure(); !failure.empty()) {
    soundSeek_.Cancel();
    host_.SetStatusText(kCannotMeasure + failure);
    return;
  }
  if (IsRemote() && fetch == ServerLevelFetch::State::kFailed) {
    const std::string failure = levels_.FetchFailure();
    CancelSoundSearch();
    host_.SetStatusText(kCannotFetch + failure);
    return;
  }
  const std::optional<SoundSeek::Result> result = soundSeek_.Retry();
  if (!result) return;
  if (result->state != SoundSeek::State::kWaiting) levels_.CancelFetch();
  if (result->state == SoundSeek::State::kFound) {
    host_.PlaceCaret(result->startMs);
  } else if (result->state == SoundSeek::State::kWaiting && fetch == ServerLevelFetch::State::kPieceDone) {
    levels_.ContinueFetch();
  } else if (result->state == SoundSeek::State::kWaiting && IsRemote() && fetch != ServerLevelFetch::State::kRunning &&
             GetMachineState() != PlaySave::PLAYING) {
    // Neither the fetch nor the stream played fills in what is still unknown.
    CancelSoundSearch();
    host_.SetStatusText(kNotKnown);
  }
}

}  // namespace kestrune
