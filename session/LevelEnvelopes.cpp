#include "session/LevelEnvelopes.h"

#include <algorithm>
#include <vector>

#include "foundation/RelativeTime.h"

namespace kestrune {

namespace {

// The start the source announces for a stream of `entry`: the segment's start plus the offset
// to the second, as both the server and the local file source announce it.
int64_t AnnouncedTicks(const CLoggerSegmentEntry& entry) {
  RelativeTime start;
  if (!start.SetPacked(entry.GetStartTime().GetPacked()) ||
      !start.AddSeconds((static_cast<int64_t>(entry.GetOffset()) + 500) / 1000)) {
    return 0;
  }
  return start.GetTicks();
}

}  // namespace

LevelEnvelopes::~LevelEnvelopes() { Stop(); }

void LevelEnvelopes::Stop() {
  tap_.Stop();
  worker_.Stop();
  pending_.reset();
}

LevelEnvelopes::Kept& LevelEnvelopes::Find(const ILoggerSegment& segment, const Source& source) {
  Key key;
  key.source = source.identity;
  key.start = segment.GetStartTime().GetPacked();
  key.durationMs = segment.GetDuration();
  key.skim = segment.IsSkim();
  key.fileIndex = segment.GetFileIndex();
  auto [at, added] = kept_.try_emplace(std::move(key));
  Kept& kept = at->second;
  if (added) {
    kept.envelope = std::make_shared<LevelEnvelope>(segment.GetDuration());
    kept.id = nextId_++;
    byId_[kept.id] = kept.envelope;
    keptSteps_ += kept.envelope->StepCount();
  }
  kept.lastUse = ++useClock_;
  if (added) Trim();
  return kept;
}

void LevelEnvelopes::Trim() {
  while (keptSteps_ > kMaxKeptSteps && kept_.size() > 1) {
    auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    keptSteps_ -= oldest->second.envelope->StepCount();
    byId_.erase(oldest->second.id);
    kept_.erase(oldest);
  }
}

std::shared_ptr<const LevelEnvelope> LevelEnvelopes::Get(const ILoggerSegment* segment, const Source& source) {
  Collect();
  if (segment == nullptr) return nullptr;
  Kept& kept = Find(*segment, source);
  const LevelEnvelope& envelope = *kept.envelope;
  if (!source.filePath.empty() && segment->GetFileIndex() >= 0 && !envelope.IsComplete() &&
      !worker_.IsBusyWith(kept.id)) {
    const size_t from = envelope.FirstUnknown();
    if (kept.requestedFrom != from) {
      kept.requestedFrom = from;
      ArchiveLevelWorker::Job job;
      job.id = kept.id;
      job.path = source.filePath;
      job.fileIndex = segment->GetFileIndex();
      job.fromMs = LevelEnvelope::StepStartMs(from);
      job.durationMs = segment->GetDuration();
      worker_.Request(job);
    }
  }
  return kept.envelope;
}

void LevelEnvelopes::Collect() {
  Apply(tap_.TakeSteps());
  Apply(worker_.TakeSteps());
}

void LevelEnvelopes::Apply(std::vector<LevelSteps> runs) {
  for (const LevelSteps& run : runs) {
    const auto at = byId_.find(run.id);
    if (at == byId_.end()) continue;
    if (const std::shared_ptr<LevelEnvelope> envelope = at->second.lock()) envelope->SetPeaks(run.firstStep, run.peaks);
  }
}

IWrite1* LevelEnvelopes::Tap(IWrite1* sink) {
  tap_.SetTarget(sink);
  return sink != nullptr ? &tap_ : nullptr;
}

void LevelEnvelopes::StreamRequested(const CLoggerSegmentEntry& entry, const Source& source) {
  pending_.reset();
  const ILoggerSegment* segment = entry.GetSegment();
  if (segment == nullptr) return;
  Kept& kept = Find(*segment, source);
  PendingStream stream;
  stream.id = kept.id;
  stream.envelope = kept.envelope;
  stream.announcedTicks = AnnouncedTicks(entry);
  stream.offsetMs = entry.GetOffset();
  stream.lengthMs = entry.GetLength();
  stream.durationMs = segment->GetDuration();
  pending_ = std::move(stream);
}

void LevelEnvelopes::StreamBegins(const AudioSegmentInfo& info) {
  Collect();
  std::optional<PendingStream> stream = std::exchange(pending_, std::nullopt);
  // Another stream's announcement (one stopped before its own came), or a stretch that is known
  // already: its bytes pass.
  const uint64_t endMs = uint64_t(stream ? stream->offsetMs : 0) + (stream ? stream->lengthMs : 0);
  if (!stream || info.startTicks != stream->announcedTicks ||
      stream->envelope->Covers(stream->offsetMs, static_cast<uint32_t>(std::min<uint64_t>(endMs, UINT32_MAX)))) {
    tap_.PassStream();
    return;
  }
  StreamLevelTap::Stream measured;
  measured.id = stream->id;
  measured.format = info.format;
  measured.offsetMs = stream->offsetMs;
  measured.durationMs = stream->durationMs;
  measured.toSegmentEnd = endMs >= stream->durationMs;
  tap_.BeginStream(measured);
}

void LevelEnvelopes::StreamEnds() { tap_.EndStream(); }

void LevelEnvelopes::StreamFails() { tap_.PassStream(); }

}  // namespace kestrune
