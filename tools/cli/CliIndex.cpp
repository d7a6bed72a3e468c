// kestrune-cli index: the archive session of the player without its windows. The real document
// connects (or opens a file), logs in, chooses the archive with its date range, weekdays and
// time of day as the Open Archive dialog would, reads and filters the index, and this prints it:
// one line per listed segment ("I<TAB>START<TAB>DURATION_MS<TAB>SKIM", START in the "%x" form
// of probe and ap3 list), then the status bar's text ("Ready (K of N segments)"). A connection
// file that names a moment is shown there as the player shows it, and the line "Moment: T,
// segment I at OFFSET_MS" follows (T local, I the place printed above); --moment T writes such
// a file ("YYYY-MM-DD HH:MM:SS[.mmm]", local time; the file's range becomes T's day).
//
// A box after which the document goes on is printed on standard error and the command goes on;
// a box that ends the step is printed there and the command exits 1; usage errors exit 2. The
// settings store is read but never written; --save-state writes exactly the file it names (a
// device, or a FIFO something reads, directly). Ctrl+C or SIGTERM ends the command (exit 130).
#include <cstdio>
#include <optional>
#include <string>

#include "foundation/RelativeTime.h"
#include "session/MomentTime.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliSession.h"

namespace kestrune {

namespace {

constexpr std::string_view kName = "index";

struct IndexArgs {
  CliSourceArgs source;
  std::string saveState;
  bool noPassword = false;
  bool noArchive = false;
  std::optional<int64_t> moment;
};

Result<> Parse(std::span<const std::string> args, IndexArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Result<CliOption> option = ParseSourceOption(args, i, out.source);
    if (!option) return Failure{option.Reason()};
    if (*option == CliOption::kTaken) continue;
    if (a == "--no-password") {
      out.noPassword = true;
    } else if (a == "--no-archive") {
      out.noArchive = true;
    } else if (a == "--save-state") {
      if (i + 1 >= args.size()) return Failure{a + " needs a value"};
      out.saveState = args[++i];
    } else if (a == "--moment") {
      if (i + 1 >= args.size()) return Failure{a + " needs a value"};
      const std::string& text = args[++i];
      out.moment = moment_time::ParseLocal(text);
      if (!out.moment) return Failure{"--moment expects YYYY-MM-DD HH:MM:SS[.mmm], not '" + text + "'"};
      if (!moment_time::WithinRecordingYears(*out.moment)) {
        return Failure{"--moment lies outside the years a recording can have (" +
                       std::to_string(moment_time::FirstRecordingYear()) + " to " +
                       std::to_string(moment_time::LastRecordingYear()) + ")"};
      }
    } else if (a.rfind("--", 0) != 0) {
      return Failure{"unexpected argument '" + a + "'"};
    } else {
      return Failure{"unknown option '" + a + "'"};
    }
  }
  if (Result<> checked = CheckSourceArgs(out.source); !checked) return checked;
  const bool remote = out.source.IsRemote();
  if (!remote && !CKestrunePlay5Doc::IsConnectionFilePath(out.source.file) && !out.saveState.empty()) {
    return Failure{"--save-state needs a server connection (--server or an .apcf file)"};
  }
  if (out.saveState.empty() && (out.noPassword || out.noArchive || out.moment)) {
    return Failure{"--no-password, --no-archive and --moment go with --save-state"};
  }
  if (out.moment && out.noArchive) return Failure{"--moment needs the archive in the file (leave out --no-archive)"};
  return {};
}

int RunIndex(std::span<const std::string> args) {
  IndexArgs a;
  if (const Result<> parsed = Parse(args, a); !parsed) return CliUsageError(kName, parsed.Reason());
  // The user's settings (key texts, remembered choices) are read, never written.
  CliProfile profile;
  int result = kCliFailed;
  {
    CliSession session(a.source);
    if (!session.OpenIndex()) {
      if (session.Interrupted()) result = kCliInterrupted;
    } else {
      CKestrunePlay5Doc& doc = session.Doc();
      for (size_t i = 0; i < doc.GetSegmentCount(); ++i) {
        const ILoggerSegment* s = doc.GetSegment(i);
        std::printf("%zu\t%s\t%u\t%d\n", i, FormatTime(s->GetStartTime(), "%x").c_str(), s->GetDuration(),
                    s->IsSkim() ? 1 : 0);
      }
      std::printf("%s\n", session.ReadyText().c_str());
      if (const auto& shown = doc.Moments().LastShown()) {
        std::printf("Moment: %s, segment %zu at %u\n", moment_time::FormatLocal(shown->momentMs).c_str(), shown->row,
                    shown->offsetMs);
      }
      result = kCliOk;
      if (!a.saveState.empty()) {
        const Result<> written = doc.WriteConnectionState(a.saveState, !a.noPassword, !a.noArchive, a.moment);
        if (!written) {
          std::fprintf(stderr, "Unable to open file %s (%s)\n", a.saveState.c_str(), written.Reason().c_str());
          result = kCliFailed;
        }
      }
    }
  }
  std::fflush(stdout);
  return result;
}

const std::string kUsage =
    std::string(kCliSourceUsage) + " [--save-state FILE [--no-password] [--no-archive] [--moment \"T\"]]";
const std::string kSummary =
    std::string(
        "read an archive's index through the player's session and print the listed segments and the status "
        "text; ") +
    kCliSourceSummary + "; --moment adds a moment (YYYY-MM-DD HH:MM:SS[.mmm], local) to the saved state";

const CliCommandRegistration kReg{CliCommand{kName, kUsage, kSummary, &RunIndex}};

}  // namespace

}  // namespace kestrune
