/*
 * Keeps one LevelEnvelope per segment key in kept_, and byId_ maps numeric ids to weak pointers so
 * that steps from the tap, the archive worker and the server fetch reach an envelope only while it
 * is kept. Get and StreamBegins call Collect first, which applies those steps and records worker
 * failures. Find creates or touches an entry, and Trim evicts the least recently used entries
 * while the step total exceeds kMaxKeptSteps. A stream passes through StreamRequested, which
 * remembers the request, then StreamBegins, which decides between measuring and passing, then
 * StreamEnds or StreamFails.
 */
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
    // A start that cannot be unpacked or shifted gives 0 ticks.
    return 0;
  }
  return start.GetTicks();
}

}  // namespace

LevelEnvelopes::~LevelEnvelopes() { Stop(); }

void LevelEnvelopes::Stop() {
  fetch_.Stop();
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
  // try_emplace inserts a default Kept only when the key is absent; `added` tells which case
  // happened.
  auto [at, added] = kept_.try_emplace(std::move(key));
  Kept& kept = at->second;
  if (added) {
    kept.envelope = std::make_shared<LevelEnvelope>(segment.GetDuration());
    kept.id = nextId_++;
    // byId_ holds a weak pointer, so it never keeps an envelope alive by itself.
    byId_[kept.id] = kept.envelope;
    keptSteps_ += kept.envelope->StepCount();
  }
  // useClock_ only grows, so a larger lastUse means a more recent use.
  kept.lastUse = ++useClock_;
  // Trim runs after lastUse is set, so the new entry holds the highest lastUse and is never the
  // one evicted; the returned reference stays valid.
  if (added) Trim();
  return kept;
}

void LevelEnvelopes::Trim() {
  // Each eviction scans every entry for the smallest lastUse; the last remaining entry is kept
  // even if it alone exceeds the bound.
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
  // Only a local file with a non-negative file index gets a worker job; a server's segment fills
  // from streams and fetches.
  if (!source.filePath.empty() && segment->GetFileIndex() >= 0) {
    ArchiveLevelWorker::Job job;
    job.id = kept.id;
    job.path = source.filePath;
    job.fileIndex = segment->GetFileIndex();
    job.durationMs = segment->GetDuration();
    kept.job = std::move(job);
    RequestMeasuring(kept);
  }
  return kept.envelope;
}

void LevelEnvelopes::RequestMeasuring(Kept& kept) {
  const LevelEnvelope& envelope = *kept.envelope;
  // Nothing is requested without a job, for a complete envelope, or while the worker is already on
  // this id.
  if (!kept.job || envelope.IsComplete() || worker_.IsBusyWith(kept.id)) return;
  const size_t from = envelope.FirstUnknown();
  // A job that cannot get further is not asked again until it is known to have failed.
  if (kept.requestedFrom == from) return;
  kept.requestedFrom = from;
  // The job starts at the first step that is still unknown.
  kept.job->fromMs = LevelEnvelope::StepStartMs(from);
  worker_.Request(*kept.job);
}

void LevelEnvelopes::AskAgain(const LevelEnvelope* envelope) {
  // This is a linear search by envelope pointer; an envelope that is not kept is ignored.
  for (auto& [key, kept] : kept_) {
    if (kept.envelope.get() == envelope) {
      RequestMeasuring(kept);
      return;
    }
  }
}

bool LevelEnvelopes::FetchAhead(const LevelEnvelope* envelope, ServerLevelFetch::Job job) {
  for (const auto& [key, kept] : kept_) {
    if (kept.envelope.get() != envelope) continue;
    RelativeTime start;
    // A key start that cannot be unpacked starts no fetch.
    if (!start.SetPacked(key.start)) return false;
    job.id = kept.id;
    job.segmentTicks = start.GetTicks();
    job.durationMs = key.durationMs;
    fetch_.Start(std::move(job));
    return true;
  }
  return false;
}

void LevelEnvelopes::Collect() {
  Apply(tap_.TakeSteps());
  Apply(worker_.TakeSteps());
  Apply(fetch_.TakeSteps());
  // An empty string means no failure was reported.
  if (std::string failure = worker_.TakeFailure(); !failure.empty()) {
    failure_ = std::move(failure);
    // The failed job is not running any more: whichever envelope it was, asking for it again
    // is allowed (once per failure).
    for (auto& [key, kept] : kept_) kept.requestedFrom.reset();
  }
}

void LevelEnvelopes::Apply(std::vector<LevelSteps> runs) {
  for (const LevelSteps& run : runs) {
    const auto at = byId_.find(run.id);
    // Steps for an id that Trim has already dropped are discarded.
    if (at == byId_.end()) continue;
    if (const std::shared_ptr<LevelEnvelope> envelope = at->second.lock()) envelope->SetPeaks(run.firstStep, run.peaks);
  }
}

IWrite1* LevelEnvelopes::Tap(IWrite1* sink) {
  tap_.SetTarget(sink);
  return sink != nullptr ? &tap_ : nullptr;
}

void LevelEnvelopes::StreamRequested(const CLoggerSegmentEntry& entry, const Source& source) {
  // An earlier pending request is dropped first, so only the latest request can match an
  // announcement; without a segment nothing is pending.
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
  // exchange empties pending_, so a single announcement consumes the request.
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
  // For example, offset 60000 and length 40000 in a 100000 ms segment give 100000 >= 100000, so
  // the stretch runs to the end.
  measured.toSegmentEnd = endMs >= stream->durationMs;
  tap_.BeginStream(measured);
}

void LevelEnvelopes::StreamEnds() { tap_.EndStream(); }

// The tap is switched to passing the bytes on unmeasured.
void LevelEnvelopes::StreamFails() { tap_.PassStream(); }

}  // namespace kestrune
