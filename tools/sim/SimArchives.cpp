/*
 * Builds the simulator's archives, either from folders of MP3 segment files named by their local
 * start time or as synthetic lists, and answers queries on them. Load takes each subfolder as an
 * archive: it parses each file name into local ticks, checks the file as a constant-bitrate MP3
 * stream, sorts by start and drops repeated starts. AddArchive then inserts the archive so
 * archives_ stays sorted by name. Every segment list is kept sorted by startTicks with distinct
 * starts; Index and Find rely on that for binary search, and AppendLive keeps it by always
 * appending a later start. Public members lock mutex_; the two FindArchive overloads do not and
 * are called with it held.
 */
#include "tools/sim/SimArchives.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "archivefile/Mp3CbrStream.h"
#include "foundation/AbsoluteTime.h"
#include "tools/sim/SimInputFile.h"
#include "tools/sim/SimLog.h"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

// A tick count of 0 is refused just like a failed SetTimeT.
bool LocalTicksFromTimeT(int64_t seconds, int64_t& ticks) {
  AbsoluteTime time;
  if (!time.SetTimeT(seconds)) return false;
  ticks = time.GetTicks();
  return ticks != 0;
}

// Reads and checks one segment file.
Result<> ScanSegmentFile(const fs::path& path, SimSegment& segment) {
  std::vector<uint8_t> bytes;
  // The file is read up to kSimSegmentFileLimit and its bytes are checked as an MP3 stream; either
  // failure gives the segment's skip reason.
  if (Result<> read = ReadRegularFile(path.string(), kSimSegmentFileLimit, bytes); !read) return read;
  const Result<Mp3CbrStream> scan = ScanMp3CbrStream(bytes);
  if (!scan) return Failure{scan.Reason()};
  const Mp3CbrStream& stream = *scan;
  // The format is taken from the scan's `first` fields, and the duration follows from the data
  // bytes at that format's rate.
  segment.format = Mp3StreamFormat{static_cast<uint16_t>(stream.first.bitrateKbps),
                                   static_cast<uint16_t>(stream.first.sampleRate), stream.first.channelMode};
  segment.dataOffset = stream.dataOffset;
  segment.dataBytes = stream.dataBytes;
  segment.durationMs = segment.format.GetMsForBytes(stream.dataBytes);
  segment.path = path.string();
  return {};
}

// Orders by start time alone; used for sorting and for every binary search.
bool ByStart(const SimSegment& a, const SimSegment& b) { return a.startTicks < b.startTicks; }

}  // namespace

bool ParseSegmentFileName(const std::string& name, int64_t& startTicks, bool& skim) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // The stamp must fill exactly 19 characters (%n checks this) and be followed by ".mp3" or
  // "_skim.mp3", so 23 is the shortest valid name.
  if (name.size() < 23 || std::sscanf(name.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d%n", &year, &month, &day, &hour,
                                      &minute, &second, &used) != 6 || used != 19) {
    return false;
  }
  const std::string rest = name.substr(19);
  if (rest == ".mp3") {
    skim = false;
  } else if (rest == "_skim.mp3") {
    skim = true;
  } else {
    return false;
  }
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // -1 lets mktime decide whether daylight-saving time is in force at that moment.
  fields.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&fields);
  // mktime moves fields that are out of range or fall into a daylight-saving gap.
  if (seconds == static_cast<std::time_t>(-1) || fields.tm_year != year - 1900 || fields.tm_mon != month - 1 ||
      fields.tm_mday != day || fields.tm_hour != hour || fields.tm_min != minute || fields.tm_sec != second) {
    return false;
  }
  return LocalTicksFromTimeT(seconds, startTicks);
}

// The name is built in local time, as ParseSegmentFileName reads it, so a name made here parses
// back to the same second; sub-second parts are lost.
std::string SegmentFileName(int64_t timeT, bool skim) {
  const std::time_t seconds = static_cast<std::time_t>(timeT);
  std::tm fields{};
  localtime_r(&seconds, &fields);
  char name[64];
  std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S", &fields);
  return std::string(name) + (skim ? "_skim.mp3" : ".mp3");
}

// Nanoseconds are cut to whole milliseconds: 123456789 ns adds 123 ms of ticks. The result is 0
// when the conversion fails.
int64_t NowLocalTicks() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t ticks = 0;
  if (!LocalTicksFromTimeT(now.tv_sec, ticks)) return 0;
  return ticks + (now.tv_nsec / 1'000'000) * kTicksPerMillisecond;
}

std::string TicksText(int64_t ticks) {
  AbsoluteTime time;
  // "(time N)" is shown when the ticks cannot be set or formatting yields no text.
  if (!time.SetTicks(ticks)) return "(time " + std::to_string(ticks) + ")";
  const std::string text = FormatTime(time, "%Y-%m-%d %H:%M:%S");
  return text.empty() ? "(time " + std::to_string(ticks) + ")" : text;
}

Result<> SimArchiveStore::Load(const std::string& dir) {
  std::error_code ec;
  // Only a top folder that cannot be opened fails Load. A subfolder that cannot be listed ends its
  // iteration at once and is added as an empty archive.
  fs::directory_iterator folders(dir, ec);
  if (ec) {
    return Failure{"cannot read the archives folder " + dir + ": " + ec.message()};
  }
  for (const fs::directory_entry& folder : folders) {
    if (!folder.is_directory(ec)) continue;
    const std::string name = folder.path().filename().string();
    if (name.size() > kMaxNameBytes || name.find('|') != std::string::npos) {
      SimLog("warning: archive folder '%s' skipped: a name has at most 31 bytes and no '|'", name.c_str());
      continue;
    }
    Archive archive{name, {}};
    fs::directory_iterator files(folder.path(), ec);
    for (const fs::directory_entry& file : files) {
      if (!file.is_regular_file(ec)) continue;
      const std::string fileName = file.path().filename().string();
      SimSegment segment;
      if (!ParseSegmentFileName(fileName, segment.startTicks, segment.skim)) {
        SimLog("warning: %s/%s skipped: not named YYYY-MM-DD_HH-MM-SS[_skim].mp3 with a real local time",
               name.c_str(), fileName.c_str());
        continue;
      }
      if (Result<> scanned = ScanSegmentFile(file.path(), segment); !scanned) {
        SimLog("warning: %s/%s skipped: %s", name.c_str(), fileName.c_str(), scanned.Reason().c_str());
        continue;
      }
      archive.segments.push_back(std::move(segment));
    }
    // Directory order is unspecified, so sorting must come before the duplicate search.
    std::sort(archive.segments.begin(), archive.segments.end(), ByStart);
    // Two files for one start time (a skim and a full copy) cannot both be asked for.
    auto duplicate = std::adjacent_find(archive.segments.begin(), archive.segments.end(),
                                        [](const SimSegment& a, const SimSegment& b) {
                                          return a.startTicks == b.startTicks;
                                        });
    // Each pass removes the later element of the first equal pair and searches again from the
    // start, so of three files sharing a start only one stays.
    while (duplicate != archive.segments.end()) {
      SimLog("warning: %s skipped: another segment starts at the same time", (duplicate + 1)->path.c_str());
      archive.segments.erase(duplicate + 1);
      duplicate = std::adjacent_find(archive.segments.begin(), archive.segments.end(),
                                     [](const SimSegment& a, const SimSegment& b) {
                                       return a.startTicks == b.startTicks;
                                     });
    }
    AddArchive(std::move(archive));
  }
  return {};
}

// A count of 0 adds an empty archive.
Result<> SimArchiveStore::AddSynthetic(const std::string& name, uint32_t count) {
  if (name.empty() || name.size() > kMaxNameBytes || name.find('|') != std::string::npos) {
    return Failure{"archive name '" + name + "' must have 1 to 31 bytes and no '|'"};
  }
  if (Exists(name)) {
    return Failure{"archive '" + name + "' exists already"};
  }
  constexpr int64_t kMinute = 60 * kTicksPerSecond;
  // Now is rounded down to a whole second. With count 3 the starts are now-3 min, now-2 min and
  // now-1 min, each 60 s long, so the last one ends at now. Indexes 3, 10, 17 and so on are skims.
  // These segments have no path, so AppendLive never copies from them.
  const int64_t now = NowLocalTicks() / kTicksPerSecond * kTicksPerSecond;
  Archive archive{name, {}};
  archive.segments.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    SimSegment& s = archive.segments[i];
    s.startTicks = now - int64_t(count - i) * kMinute;
    s.durationMs = 60'000;
    s.skim = i % 7 == 3;
  }
  AddArchive(std::move(archive));
  return {};
}

void SimArchiveStore::AddArchive(Archive archive) {
  std::lock_guard lock(mutex_);
  // lower_bound on the name keeps archives_ sorted, so Names returns names in order.
  auto at = std::lower_bound(archives_.begin(), archives_.end(), archive.name,
                             [](const Archive& a, const std::string& n) { return a.name < n; });
  archives_.insert(at, std::move(archive));
}

// Linear search without locking: callers already hold mutex_.
const SimArchiveStore::Archive* SimArchiveStore::FindArchive(const std::string& name) const {
  for (const Archive& a : archives_)
    if (a.name == name) return &a;
  return nullptr;
}

SimArchiveStore::Archive* SimArchiveStore::FindArchive(const std::string& name) {
  for (Archive& a : archives_)
    if (a.name == name) return &a;
  return nullptr;
}

std::vector<std::string> SimArchiveStore::Names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const Archive& a : archives_) names.push_back(a.name);
  return names;
}

bool SimArchiveStore::Exists(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return FindArchive(name) != nullptr;
}

// Both ends are inclusive: with starts 10, 20, 30, first 15 and last 30 give 20 and 30. `total`
// receives the archive's whole count, 0 for an unknown name.
std::vector<SimSegment> SimArchiveStore::Index(const std::string& name, int64_t first, int64_t last,
                                               size_t* total) const {
  std::lock_guard lock(mutex_);
  const Archive* archive = FindArchive(name);
  if (total != nullptr) *total = archive == nullptr ? 0 : archive->segments.size();
  if (archive == nullptr || first > last) return {};
  SimSegment probe;
  probe.startTicks = first;
  auto begin = std::lower_bound(archive->segments.begin(), archive->segments.end(), probe, ByStart);
  probe.startTicks = last;
  auto end = std::upper_bound(archive->segments.begin(), archive->segments.end(), probe, ByStart);
  return std::vector<SimSegment>(begin, end);
}

// Only an exact start time matches.
bool SimArchiveStore::Find(const std::string& name, int64_t startTicks, SimSegment& out) const {
  std::lock_guard lock(mutex_);
  const Archive* archive = FindArchive(name);
  if (archive == nullptr) return false;
  SimSegment probe;
  probe.startTicks = startTicks;
  auto at = std::lower_bound(archive->segments.begin(), archive->segments.end(), probe, ByStart);
  if (at == archive->segments.end() || at->startTicks != startTicks) return false;
  out = *at;
  return true;
}

size_t SimArchiveStore::Count(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const Archive* archive = FindArchive(name);
  return archive == nullptr ? 0 : archive->segments.size();
}

// Returns the segments from index `from` on; an index at or past the end gives an empty list.
std::vector<SimSegment> SimArchiveStore::From(const std::string& name, size_t from) const {
  std::lock_guard lock(mutex_);
  const Archive* archive = FindArchive(name);
  if (archive == nullptr || from >= archive->segments.size()) return {};
  return std::vector<SimSegment>(archive->segments.begin() + static_cast<std::ptrdiff_t>(from),
                                 archive->segments.end());
}

// Copies the newest segment that has a file and data, trimmed to lengthMs. The length is at least
// one group of bytes and never more than the source holds. The copy starts now, so a live archive
// grows one segment per call.
bool SimArchiveStore::AppendLive(const std::string& name, uint32_t lengthMs, SimSegment& added) {
  std::lock_guard lock(mutex_);
  Archive* archive = FindArchive(name);
  if (archive == nullptr) return false;
  // The search runs from the end, so the newest file-backed segment is the source; an archive with
  // only synthetic segments gives false.
  auto source = std::find_if(archive->segments.rbegin(), archive->segments.rend(),
                             [](const SimSegment& s) { return !s.path.empty() && s.dataBytes > 0; });
  if (source == archive->segments.rend()) return false;
  SimSegment segment = *source;
  const uint64_t groupBytes = segment.format.GetGroupBytes();
  uint64_t bytes = segment.format.GetBytesForMs(lengthMs, false);
  if (bytes < groupBytes) bytes = groupBytes;
  segment.dataBytes = std::min(segment.dataBytes, bytes);
  segment.durationMs = segment.format.GetMsForBytes(segment.dataBytes);
  segment.skim = false;
  segment.startTicks = NowLocalTicks();
  // Start times identify segments, so a new one never starts at or before the last one.
  if (!archive->segments.empty() && segment.startTicks <= archive->segments.back().startTicks) {
    // If the newest start is at or after now, the new segment starts 1 ms after it.
    segment.startTicks = archive->segments.back().startTicks + kTicksPerMillisecond;
  }
  archive->segments.push_back(segment);
  added = segment;
  return true;
}

uint64_t SimArchiveStore::TotalBytes() const {
  std::lock_guard lock(mutex_);
  uint64_t total = 0;
  for (const Archive& a : archives_)
    for (const SimSegment& s : a.segments) total += s.dataBytes;
  return total;
}

uint32_t SimArchiveStore::TotalSegments() const {
  std::lock_guard lock(mutex_);
  uint64_t total = 0;
  for (const Archive& a : archives_) total += a.segments.size();
  // The sum is taken in 64 bits and capped at UINT32_MAX rather than wrapping.
  return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

}  // namespace kestrune
