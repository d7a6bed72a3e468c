// The level envelopes of the session's segments, kept per segment for as long as the program
// runs, so that coming back to a segment shows its envelope at once. A local archive file's
// segment is measured on a worker as soon as it is asked for (ArchiveLevelWorker); a server's
// fills in as its audio streams through the session, played or saved (StreamLevelTap, which the
// document puts between the connection and whatever sink it installs), and as Next / Previous
// sound fetches it ahead on a connection of its own (ServerLevelFetch).
//
// Segments are told apart by where they come from (the server and archive, or the file) and by
// their start, duration and skim flag, so two archives' segments never share an envelope. What
// is kept is bounded (kMaxKeptSteps): the envelopes not used for longest go first.
//
// Window thread only; the workers hand their steps over through their own queues, which Get and
// Collect empty.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "audio/ArchiveLevelWorker.h"
#include "audio/StreamLevelTap.h"
#include "foundation/IWrite1.h"
#include "segments/AudioSegmentInfo.h"
#include "segments/CLoggerSegmentEntry.h"
#include "segments/ILoggerSegment.h"
#include "segments/LevelEnvelope.h"
#include "session/ServerLevelFetch.h"

namespace kestrune {

class LevelEnvelopes {
 public:
  // 16 MB of steps: about 230 hours of audio.
  static constexpr size_t kMaxKeptSteps = size_t{8} << 20;

  // Where the session's segments come from: `identity` names the server and archive or the
  // file; `filePath` is the local archive audio file (empty for a server).
  struct Source {
    std::string identity;
    std::string filePath;
  };

  LevelEnvelopes() = default;
  ~LevelEnvelopes();
  LevelEnvelopes(const LevelEnvelopes&) = delete;
  LevelEnvelopes& operator=(const LevelEnvelopes&) = delete;

  // The envelope of `segment` as far as it is known; for a local file's segment the worker
  // measures what is still unknown. Null without a segment.
  [[nodiscard]] std::shared_ptr<const LevelEnvelope> Get(const ILoggerSegment* segment, const Source& source);
  // Takes what the workers measured into the envelopes.
  void Collect();
  // Why the local file's worker could not measure its last job; empty when it could.
  [[nodiscard]] std::string TakeFailure() { return std::exchange(failure_, {}); }
  // A local file's `envelope` still unknown in part: the worker is asked again where its last
  // job failed (a new search must not wait on a job nobody runs), and left alone while it runs.
  void AskAgain(const LevelEnvelope* envelope);

  // Measures a server's segment ahead on a connection of its own (ServerLevelFetch): `job` names
  // the server, the log-in, the archive and the part of the segment; the segment is the one
  // whose envelope is `envelope`. Replaces a fetch under way; false when no kept envelope is
  // `envelope`.
  bool FetchAhead(const LevelEnvelope* envelope, ServerLevelFetch::Job job);
  void CancelFetch() { fetch_.Stop(); }
  void ContinueFetch() { fetch_.Continue(); }
  [[nodiscard]] ServerLevelFetch::State FetchState() { return fetch_.GetState(); }
  [[nodiscard]] std::string FetchFailure() { return fetch_.Failure(); }

  // The sink to install in place of `sink`: the tap, handing the bytes on to `sink` (nullptr
  // when `sink` is).
  [[nodiscard]] IWrite1* Tap(IWrite1* sink);
  // The stream of `entry` has been asked for; StreamBegins takes it when its announcement comes.
  void StreamRequested(const CLoggerSegmentEntry& entry, const Source& source);
  // A stream was announced: measured when it is the one asked for (its start matches to the
  // second) and its stretch is not known yet; otherwise its bytes pass unmeasured.
  void StreamBegins(const AudioSegmentInfo& info);
  // All bytes of the announced stream have been written.
  void StreamEnds();
  // The stream failed or was given up: what it measured stays, its last step does not count.
  void StreamFails();

  // Ends both workers; the envelopes stay.
  void Stop();

  [[nodiscard]] size_t KeptSteps() const { return keptSteps_; }

 private:
  struct Key {
    std::string source;
    uint64_t start = 0;  // packed local time
    uint32_t durationMs = 0;
    bool skim = false;
    int fileIndex = -1;
    auto Tie() const { return std::tie(source, start, durationMs, skim, fileIndex); }
    bool operator<(const Key& other) const { return Tie() < other.Tie(); }
  };
  struct Kept {
    std::shared_ptr<LevelEnvelope> envelope;
    uint64_t id = 0;
    uint64_t lastUse = 0;
    // Where the worker was last asked to start (a job that cannot get further is not asked
    // again); none yet.
    std::optional<size_t> requestedFrom;
    std::optional<ArchiveLevelWorker::Job> job;  // the last one asked for
  };
  // What StreamRequested remembered of the stream asked for.
  struct PendingStream {
    uint64_t id = 0;
    std::shared_ptr<LevelEnvelope> envelope;
    int64_t announcedTicks = 0;
    uint32_t offsetMs = 0;
    uint32_t lengthMs = 0;
    uint32_t durationMs = 0;
  };

  Kept& Find(const ILoggerSegment& segment, const Source& source);
  void RequestMeasuring(Kept& kept);
  void Apply(std::vector<LevelSteps> runs);
  void Trim();

  std::map<Key, Kept> kept_;
  std::map<uint64_t, std::weak_ptr<LevelEnvelope>> byId_;
  uint64_t nextId_ = 1;
  uint64_t useClock_ = 0;
  size_t keptSteps_ = 0;
  std::optional<PendingStream> pending_;
  std::string failure_;
  StreamLevelTap tap_;
  ArchiveLevelWorker worker_;
  ServerLevelFetch fetch_;
};

}  // namespace kestrune
