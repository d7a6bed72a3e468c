#include "audio/PlaybackShaper.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace kestrune {

namespace {

// Debian builds SoundTouch with float samples; the conversions below assume them.
static_assert(std::is_same_v<soundtouch::SAMPLETYPE, float>);

void ToStretcher(const int16_t* pcm, size_t count, std::vector<float>& floats) {
  floats.resize(count);
  for (size_t i = 0; i < count; ++i) floats[i] = static_cast<float>(pcm[i]) * (1.0F / 32768.0F);
}

// Enough for the sound output's queue and the stretcher's own store at the highest speed.
constexpr unsigned kHistorySeconds = 2;
// Long enough to hide the seam, short enough not to be heard as an echo.
constexpr unsigned kFadeMs = 10;

int16_t FromStretcher(float value) {
  const float scaled = std::nearbyint(value * 32768.0F);
  return static_cast<int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
}

}  // namespace

PlaybackShaper::PlaybackShaper() = default;
PlaybackShaper::~PlaybackShaper() = default;

void PlaybackShaper::Begin(unsigned rate, unsigned channels) {
  rate_ = std::max(1U, rate);
  channels_ = std::clamp(channels, 1U, 2U);
  stretcher_.reset();
  skipping_ = false;
  cuts_.clear();
  keptIn_ = 0;
  keptPlayed_ = 0;
  skippedSoFar_ = 0;
  skipperBase_ = 0;
  pendingCuts_.clear();
  outTotal_ = 0;
  base_ = {};
  checkpoints_.clear();
  passedCuts_.clear();
  history_.clear();
  historyBase_ = 0;
  fadeFrom_.clear();
  fadeAt_ = 0;
}

void PlaybackShaper::Configure(int speedPercent, uint16_t threshold, uint32_t minGapMs) {
  speed_ = std::clamp(speedPercent, kMinSpeedPercent, kMaxSpeedPercent);
  threshold_ = threshold;
  minGapMs_ = minGapMs;
}

std::span<const int16_t> PlaybackShaper::Process(const int16_t* pcm, uint32_t frames) {
  const bool wantSkip = threshold_ != 0;
  if (!wantSkip && !skipping_ && speed_ == 100 && !stretcher_) {
    // Untouched: the clock runs one to one.
    Remember(pcm, frames);
    keptIn_ += frames;
    Advance(frames, true);
    return {pcm, size_t(frames) * channels_};
  }
  skipped_.clear();
  if (skipping_ && !wantSkip) {
    skipper_.Flush(skipped_, cuts_);
    skipping_ = false;
  } else if (!skipping_ && wantSkip) {
    skipper_.Setup(rate_, channels_, threshold_, minGapMs_);
    skipperBase_ = keptIn_;
    skipping_ = true;
  }
  const int16_t* kept = pcm;
  size_t keptFrames = frames;
  if (skipping_ || !skipped_.empty()) {
    if (skipping_) {
      skipper_.Process(pcm, frames, skipped_, cuts_);
    } else {
      skipped_.insert(skipped_.end(), pcm, pcm + size_t(frames) * channels_);
    }
    kept = skipped_.data();
    keptFrames = skipped_.size() / channels_;
  }
  for (const SilenceCut& cut : cuts_) pendingCuts_.push_back({cut.keptBefore + skipperBase_, cut.skipped});
  cuts_.clear();
  Remember(kept, keptFrames);
  keptIn_ += keptFrames;
  if (speed_ != 100 && !stretcher_) StartStretcher();
  out_.clear();
  if (stretcher_) {
    stretcher_->setTempo(speed_ / 100.0);
    Stretch(kept, keptFrames, false);
    return out_;
  }
  Advance(keptFrames, true);
  if (kept == pcm) return {pcm, size_t(frames) * channels_};
  out_.swap(skipped_);
  return out_;
}

std::span<const int16_t> PlaybackShaper::Flush() {
  out_.clear();
  skipped_.clear();
  if (skipping_) skipper_.Flush(skipped_, cuts_);
  skipping_ = false;
  for (const SilenceCut& cut : cuts_) pendingCuts_.push_back({cut.keptBefore + skipperBase_, cut.skipped});
  cuts_.clear();
  const size_t keptFrames = skipped_.size() / channels_;
  Remember(skipped_.data(), keptFrames);
  keptIn_ += keptFrames;
  if (stretcher_) {
    Stretch(skipped_.data(), keptFrames, true);
  } else {
    out_.swap(skipped_);
    Advance(keptFrames, true);
  }
  return out_;
}

void PlaybackShaper::StartStretcher() {
  stretcher_ = std::make_unique<soundtouch::SoundTouch>();
  stretcher_->setSampleRate(rate_);
  stretcher_->setChannels(channels_);
  // Quick seeking costs a fraction of the full search and is inaudible on speech.
  stretcher_->setSetting(SETTING_USE_QUICKSEEK, 1);
}

void PlaybackShaper::Remember(const int16_t* kept, size_t frames) {
  if (frames == 0) return;
  const size_t keep = size_t(rate_) * kHistorySeconds * channels_;
  // Trimmed in large steps, so that the copying stays rare.
  if (history_.size() > 2 * keep) {
    const size_t drop = history_.size() - keep;
    history_.erase(history_.begin(), history_.begin() + std::ptrdiff_t(drop));
    historyBase_ += drop / channels_;
  }
  history_.insert(history_.end(), kept, kept + frames * channels_);
}

PlaybackShaper::Checkpoint PlaybackShaper::PointAt(uint64_t out) const {
  Checkpoint before = base_;
  for (const Checkpoint& next : checkpoints_) {
    if (next.out <= out) {
      before = next;
      continue;
    }
    if (out <= before.out) break;
    const uint64_t span = next.out - before.out;
    const uint64_t into = out - before.out;
    return {out, before.kept + (next.kept - before.kept) * into / span,
            before.recording + (next.recording - before.recording) * into / span};
  }
  return before;
}

std::span<const int16_t> PlaybackShaper::Rewind(std::span<const int16_t> reclaimed) {
  const size_t frames = reclaimed.size() / channels_;
  out_.clear();
  if (frames == 0) return out_;
  const uint64_t at = frames <= outTotal_ ? outTotal_ - frames : 0;
  const Checkpoint from = PointAt(at);
  if (frames > outTotal_ || from.kept < historyBase_ || from.kept > keptIn_ || (speed_ == 100 && !stretcher_)) {
    out_.assign(reclaimed.begin(), reclaimed.end());
    return out_;
  }
  while (!checkpoints_.empty() && checkpoints_.back().out > at) checkpoints_.pop_back();
  if (at > (checkpoints_.empty() ? base_.out : checkpoints_.back().out)) checkpoints_.push_back({at, from.kept, from.recording});
  outTotal_ = at;
  keptPlayed_ = static_cast<double>(from.kept);
  // Cuts the clock passed after that moment are ahead of it again.
  while (!passedCuts_.empty() && passedCuts_.back().keptBefore > from.kept) {
    skippedSoFar_ -= passedCuts_.back().skipped;
    pendingCuts_.push_front(passedCuts_.back());
    passedCuts_.pop_back();
  }
  if (!stretcher_) StartStretcher();
  stretcher_->clear();
  stretcher_->setTempo(speed_ / 100.0);
  const size_t fadeFrames = std::min<size_t>(frames, size_t(rate_) * kFadeMs / 1000);
  fadeFrom_.assign(reclaimed.begin(), reclaimed.begin() + std::ptrdiff_t(fadeFrames * channels_));
  fadeAt_ = 0;
  Stretch(history_.data() + (from.kept - historyBase_) * channels_, keptIn_ - from.kept, false);
  return out_;
}

void PlaybackShaper::FadeOver() {
  const size_t fadeFrames = fadeFrom_.size() / channels_;
  const size_t outFrames = out_.size() / channels_;
  size_t f = 0;
  for (; f < outFrames && fadeAt_ < fadeFrames; ++f, ++fadeAt_) {
    const float weight = static_cast<float>(fadeAt_ + 1) / static_cast<float>(fadeFrames + 1);
    for (size_t c = 0; c < channels_; ++c) {
      const size_t i = f * channels_ + c;
      const float mixed = static_cast<float>(fadeFrom_[fadeAt_ * channels_ + c]) * (1.0F - weight) +
                          static_cast<float>(out_[i]) * weight;
      out_[i] = static_cast<int16_t>(std::clamp(std::nearbyint(mixed), -32768.0F, 32767.0F));
    }
  }
  if (fadeAt_ >= fadeFrames) fadeFrom_.clear();
}

void PlaybackShaper::Stretch(const int16_t* pcm, size_t frames, bool flush) {
  if (frames > 0) {
    ToStretcher(pcm, frames * channels_, floats_);
    stretcher_->putSamples(floats_.data(), static_cast<unsigned>(frames));
  }
  if (flush) stretcher_->flush();
  const size_t ready = stretcher_->numSamples();
  if (ready > 0) {
    floats_.resize(ready * channels_);
    const size_t got = stretcher_->receiveSamples(floats_.data(), static_cast<unsigned>(ready));
    out_.resize(got * channels_);
    std::transform(floats_.begin(), floats_.begin() + std::ptrdiff_t(got * channels_), out_.begin(), FromStretcher);
    if (!fadeFrom_.empty()) FadeOver();
  }
  Advance(out_.size() / channels_, flush);
}

void PlaybackShaper::Advance(size_t outFrames, bool exact) {
  // Each output frame of the stretcher stands for `tempo` of its input; its small lead or lag
  // against what went in is put right at the end, when everything has come out.
  keptPlayed_ =
      exact ? static_cast<double>(keptIn_)
            : std::min(keptPlayed_ + static_cast<double>(outFrames) * speed_ / 100.0, static_cast<double>(keptIn_));
  if (outFrames == 0 && !exact) return;
  outTotal_ += outFrames;
  const auto kept = static_cast<uint64_t>(keptPlayed_);
  checkpoints_.push_back({outTotal_, kept, RecordingFrameOfKept(kept)});
}

uint64_t PlaybackShaper::RecordingFrameOfKept(uint64_t kept) {
  while (!pendingCuts_.empty() && pendingCuts_.front().keptBefore <= kept) {
    skippedSoFar_ += pendingCuts_.front().skipped;
    passedCuts_.push_back(pendingCuts_.front());
    pendingCuts_.pop_front();
  }
  while (!passedCuts_.empty() && passedCuts_.front().keptBefore < historyBase_) passedCuts_.pop_front();
  return kept + skippedSoFar_;
}

uint64_t PlaybackShaper::RecordingFrameAt(uint64_t played) {
  while (!checkpoints_.empty() && checkpoints_.front().out <= played) {
    base_ = checkpoints_.front();
    checkpoints_.pop_front();
  }
  if (checkpoints_.empty() || played <= base_.out) return base_.recording;
  const Checkpoint& next = checkpoints_.front();
  return base_.recording + (next.recording - base_.recording) * (played - base_.out) / (next.out - base_.out);
}

}  // namespace kestrune
