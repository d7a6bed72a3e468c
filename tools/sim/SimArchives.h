// The archives the simulator serves: one per sub-folder of the archives folder, each a list
// of constant-bit-rate MP3 segments sorted by start time; index-only synthetic archives for
// load tests; and the live archive, which grows while the server runs.
// Failures: Load returns why when the folder cannot be read; files that are not segments
// are skipped with a warning. Lookups report a missing archive or segment as false.
// Threads: loaded on the main thread before serving; every other call from any thread
// (client sessions read while the live timer appends), under one lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Result.h"
#include "segments/Mp3StreamFormat.h"

namespace kestrune {

struct SimSegment {
  int64_t startTicks = 0;  // local standard time, 100 ns since 1601
  uint32_t durationMs = 0;
  bool skim = false;
  Mp3StreamFormat format;
  std::string path;         // the MP3 file; empty for a segment without audio
  uint64_t dataOffset = 0;  // first frame byte in the file (after an ID3v2 tag)
  uint64_t dataBytes = 0;   // bytes of whole frames
};

// The local start time and skim flag a segment file name stands for: YYYY-MM-DD_HH-MM-SS.mp3,
// optionally with "_skim" before ".mp3". False for any other name or a time that does not
// exist on the local clock.
[[nodiscard]] bool ParseSegmentFileName(const std::string& name, int64_t& startTicks, bool& skim);

// The file name for a local start time given as calendar seconds.
std::string SegmentFileName(int64_t timeT, bool skim);

// Now as local ticks, to the millisecond.
int64_t NowLocalTicks();

// Ticks as "YYYY-MM-DD HH:MM:SS" local time, for log lines.
std::string TicksText(int64_t ticks);

class SimArchiveStore {
 public:
  Result<> Load(const std::string& dir);
  // COUNT one-minute segments without audio, the last one ending now.
  Result<> AddSynthetic(const std::string& name, uint32_t count);

  std::vector<std::string> Names() const;
  bool Exists(const std::string& name) const;
  // Segments whose start lies in [first, last], in start order; `total` (may be null) gets
  // the archive's segment count at that moment.
  std::vector<SimSegment> Index(const std::string& name, int64_t first, int64_t last, size_t* total = nullptr) const;
  [[nodiscard]] bool Find(const std::string& name, int64_t startTicks, SimSegment& out) const;
  // Segments from position `from` on (for announcing what was added since).
  size_t Count(const std::string& name) const;
  std::vector<SimSegment> From(const std::string& name, size_t from) const;

  // Adds a segment starting now to `name` that replays at most `lengthMs` of the start of
  // the archive's newest segment with audio; false when it has none.
  [[nodiscard]] bool AppendLive(const std::string& name, uint32_t lengthMs, SimSegment& added);

  uint64_t TotalBytes() const;
  uint32_t TotalSegments() const;

  static constexpr size_t kMaxNameBytes = 31;

 private:
  struct Archive {
    std::string name;
    std::vector<SimSegment> segments;
  };
  const Archive* FindArchive(const std::string& name) const;
  Archive* FindArchive(const std::string& name);
  void AddArchive(Archive archive);

  mutable std::mutex mutex_;
  std::vector<Archive> archives_;  // by name
};

}  // namespace kestrune
