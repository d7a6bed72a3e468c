// kestrune-cli levels and activity: the level envelope of a stretch of a segment without the
// windows, and the stretches of sound in it as the player's silence detector finds them. The
// session reads the index as `index` does (the same source and filter options, so I is the place
// `index` prints); the stretch is decoded with the player's decoder and measured in steps.
//
// Prints one line per step, "OFFSET_MS\tPEAK\tRMS": where the step starts from the segment's
// start, and its peak and RMS as 16-bit sample magnitudes (0-32767, the larger of the channels);
// the last step may be shorter. A local archive audio file is read directly; a server's stretch
// is fetched as the player saves it (the real play/save machine writes it into a private scratch
// file, removed afterwards), so its steps lie exactly where the file's would. A box that ends a
// step is printed and the command exits 1; usage errors exit 2; Ctrl+C exits 130.
//
// `activity` measures the peaks of 10 ms steps (the blocks the player's silence skipping judges)
// and prints the stretches of sound, "FROM_MS\tTO_MS" from the segment's start, quiet gaps
// shorter than the minimum gap joined.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archivefile/CKestruneFileReader.h"
#include "audio/LevelScan.h"
#include "audio/SoundActivity.h"
#include "cuelist/PlaySave.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliSession.h"

namespace kestrune {

namespace {

constexpr std::string_view kLevelsName = "levels";
constexpr std::string_view kActivityName = "activity";
constexpr uint32_t kDefaultStepMs = 100;
// The blocks the player's silence skipping judges.
constexpr uint32_t kActivityStepMs = 10;

struct LevelsArgs {
  CliSourceArgs source;
  std::optional<size_t> segment;
  uint32_t offsetMs = 0;
  uint32_t lengthMs = CLoggerSegmentEntry::kToEnd;
  uint32_t stepMs = kDefaultStepMs;
  bool activity = false;
  double thresholdDb = kDefaultSilenceThresholdDb;
  uint32_t minGapMs = kDefaultSilenceMinGapMs;
};

Result<> Parse(std::span<const std::string> args, LevelsArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Result<CliOption> option = ParseSourceOption(args, i, out.source);
    if (!option) return Failure{option.Reason()};
    if (*option == CliOption::kTaken) continue;
    if (out.activity && a == "--threshold" && i + 1 < args.size()) {
      const std::string& text = args[++i];
      double db = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), db);
      if (error != std::errc() || end != text.data() + text.size() || db > 0 || db < -120) {
        return Failure{"--threshold expects dBFS from -120 to 0, not '" + text + "'"};
      }
      out.thresholdDb = db;
      continue;
    }
    const bool numeric =
        a == "--segment" || a == "--offset" || a == "--length" || (out.activity ? a == "--min-gap" : a == "--step");
    if (!numeric)
      return Failure{a.rfind("--", 0) == 0 ? "unknown option '" + a + "'" : "unexpected argument '" + a + "'"};
    if (i + 1 >= args.size()) return Failure{a + " needs a value"};
    const std::optional<uint32_t> value = ParseCliNumber(args[++i]);
    if (!value) return Failure{a + " expects a whole number, not '" + args[i] + "'"};
    if (a == "--segment") {
      out.segment = *value;
    } else if (a == "--offset") {
      out.offsetMs = *value;
    } else if (a == "--length") {
      if (*value == 0) return Failure{"--length expects milliseconds above 0"};
      out.lengthMs = *value;
    } else if (a == "--min-gap") {
      out.minGapMs = *value;
    } else {
      if (*value == 0) return Failure{"--step expects milliseconds above 0"};
      out.stepMs = *value;
    }
  }
  if (Result<> checked = CheckSourceArgs(out.source); !checked) return checked;
  if (!out.segment) return Failure{"give the segment with --segment I"};
  return {};
}

void PrintStep(const StepLevel& level) { std::printf("%u\t%u\t%u\n", level.offsetMs, level.peak, level.rms); }

// A folder only this user can enter, removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kestrune-levels-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Measures segment `index` of the archive audio file at `path` from `offsetMs`.
int ScanFile(const std::string& path, int index, uint32_t offsetMs, StepLevelMeter& meter) {
  CKestruneFileReader reader;
  if (!reader.Open(path)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), reader.ErrorString().c_str());
    return kCliFailed;
  }
  if (const Result<> scanned = ScanArchiveLevels(reader, index, offsetMs, meter); !scanned) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), scanned.Reason().c_str());
    return kCliFailed;
  }
  return kCliOk;
}

// The server's stretch, saved as the player saves a cue list, then measured where it lies in its
// segment: the saved bytes begin on the frame group that holds the stretch's start. It is
// fetched with a little more on either side, so that its first and last steps sound as inside
// the segment (a cut stream's first frames lack what came before them, its last frame the tail
// the next one would have added).
int ScanServer(CliSession& session, const LevelsArgs& a, const CLoggerSegmentEntry& stretch, StepLevelMeter& meter) {
  ScratchFolder scratch;
  if (scratch.Path().empty()) {
    std::perror("kestrune-cli levels: cannot make a scratch folder");
    return kCliFailed;
  }
  const std::string file = scratch.Path() + "/stretch.ap3";
  const uint32_t from = stretch.GetOffset() > kLevelPreRollMs ? stretch.GetOffset() - kLevelPreRollMs : 0;
  const uint64_t length = uint64_t(stretch.GetOffset() - from) + stretch.GetLength() + kLevelPreRollMs;
  const Result<> added =
      session.AddCues({CliCue{*a.segment, from, static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX))}});
  if (!added) return CliUsageError(a.activity ? kActivityName : kLevelsName, added.Reason());
  session.ClearError();
  CKestrunePlay5Doc& doc = session.Doc();
  if (!doc.SaveCueListTo(file)) return kCliFailed;
  if (!session.WaitForServer([&] { return !doc.HasWriter() && doc.GetMachineState() == PlaySave::IDLE; },
                             [] { return true; })) {
    doc.OnStop();
    return kCliFailed;
  }
  if (session.Interrupted()) return kCliInterrupted;
  if (!session.ErrorBox().empty()) return kCliFailed;
  CKestruneFileReader reader;
  const CFileSegment* saved = reader.Open(file) ? reader.GetSegment(0) : nullptr;
  if (saved == nullptr || !reader.OpenSegmentData(0)) {
    std::fprintf(stderr, "The stretch could not be fetched: %s\n", reader.ErrorString().c_str());
    return kCliFailed;
  }
  struct Bytes final : IMp3Reader {
    explicit Bytes(CKestruneFileReader& r) : reader(r) {}
    uint32_t Read(void* buffer, uint32_t size) override { return reader.Read(buffer, size); }
    CKestruneFileReader& reader;
  } bytes(reader);
  const Mp3StreamFormat& format = saved->GetFormat();
  const LevelScanEnd end = ScanMp3Levels(bytes, format, StretchStartUs(format, from), meter);
  meter.End(end == LevelScanEnd::kEndOfBytes);
  if (end == LevelScanEnd::kNothing) {
    std::fprintf(stderr, "The stretch holds no audio that could be decoded\n");
    return kCliFailed;
  }
  return kCliOk;
}

int Run(std::span<const std::string> args, bool activity) {
  LevelsArgs a;
  a.activity = activity;
  const std::string_view kName = activity ? kActivityName : kLevelsName;
  if (const Result<> parsed = Parse(args, a); !parsed) return CliUsageError(kName, parsed.Reason());
  CliProfile profile;
  int result = kCliFailed;
  {
    CliSession session(a.source);
    if (!session.OpenIndex()) return session.Interrupted() ? kCliInterrupted : kCliFailed;
    CKestrunePlay5Doc& doc = session.Doc();
    if (*a.segment >= doc.GetSegmentCount()) {
      return CliUsageError(kName, "--segment " + std::to_string(*a.segment) + ": the index lists " +
                                      std::to_string(doc.GetSegmentCount()) + " segments");
    }
    // As the player cuts a stretch: kept inside the segment.
    const CLoggerSegmentEntry stretch = doc.GetEntry(*a.segment)->MakeSubEntry(a.offsetMs, a.lengthMs);
    const uint64_t endMs = uint64_t(stretch.GetOffset()) + stretch.GetLength();
    SoundActivity sound(SilenceThresholdMagnitude(a.thresholdDb), a.minGapMs,
                        [](const SoundStretch& s) { std::printf("%u\t%u\n", s.fromMs, s.toMs); });
    StepLevelMeter::Sink sink = PrintStep;
    if (activity) sink = [&](const StepLevel& level) { sound.Add(level.offsetMs, level.lengthMs, level.peak); };
    StepLevelMeter meter(stretch.GetOffset(), static_cast<uint32_t>(endMs), activity ? kActivityStepMs : a.stepMs,
                         !activity, sink);
    if (stretch.GetLength() == 0) {
      result = kCliOk;
    } else if (doc.IsRemote()) {
      result = ScanServer(session, a, stretch, meter);
    } else {
      result = ScanFile(a.source.file, stretch.GetSegment()->GetFileIndex(), stretch.GetOffset(), meter);
    }
    if (result == kCliOk) sound.End();
  }
  std::fflush(stdout);
  return result;
}

const std::string kUsage = std::string(kCliSourceUsage) + " --segment I [--offset MS] [--length MS] [--step MS]";
const std::string kSummary =
    std::string(
        "print the level envelope of segment I (the place `index` prints with the same options), or of a "
        "stretch of it: one line per step of MS milliseconds (default 100), \"OFFSET_MS<tab>PEAK<tab>RMS\", "
        "PEAK and RMS as 16-bit sample magnitudes (0-32767, the larger of the channels) of the audio decoded "
        "as the player decodes it; a server's stretch is fetched as `save` fetches it; ") +
    kCliSourceSummary;

const CliCommandRegistration kReg{
    CliCommand{kLevelsName, kUsage, kSummary, [](std::span<const std::string> args) { return Run(args, false); }}};

const std::string kActivityUsage =
    std::string(kCliSourceUsage) + " --segment I [--offset MS] [--length MS] [--threshold DBFS] [--min-gap MS]";
const std::string kActivitySummary =
    std::string(
        "print the stretches of sound in segment I (or a stretch of it), one line each \"FROM_MS<tab>TO_MS\" from the "
        "segment's start: 10 ms steps whose peak reaches the threshold (default -45 dBFS) are sound, quiet gaps "
        "shorter than the minimum gap (default 1500 ms) are joined; the detector the player skips silence with; ") +
    kCliSourceSummary;

const CliCommandRegistration kActivityReg{
    CliCommand{kActivityName, kActivityUsage, kActivitySummary,
               [](std::span<const std::string> args) { return Run(args, true); }}};

}  // namespace

}  // namespace kestrune
