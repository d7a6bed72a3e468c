// kestrune-cli save: the player's Save Cue List Audio As without its windows. The session reads
// the index as `index` does (the same source and filter options, so I is the place `index`
// prints), each --cue adds that segment, whole or a stretch of it, to the cue list in order, and
// the real play/save machine writes the cue list to OUT (".ap3" or ".mp3": the same layout).
//
// The file is written beside OUT and renamed over it once whole, so a save may read from the
// file it replaces; OUT must be a regular file or a new name (a FIFO or a device is refused).
// Prints the status bar's line after the save: "Saved N entries, B bytes to OUT" (B the file's
// size). A box that ends a step is printed and the command exits 1, as does a save that left
// out an entry the server refused or met a server silent for the time-out, also in the middle
// of an entry's audio ("No answer for N seconds."); usage errors exit 2. Ctrl+C (or SIGTERM)
// stops the save as the user's Stop does (exit 130): what was written is kept under a valid
// index, in OUT when it is new, else beside it as OUT-partial.ap3 (named on standard error),
// OUT left as it was.
#include <strings.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/CliCommand.h"
#include "tools/cli/CliSession.h"

namespace kestrune {

namespace {

constexpr std::string_view kName = "save";

struct SaveArgs {
  CliSourceArgs source;
  std::vector<CliCue> cues;
  std::string out;
};

bool HasCueListExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return strcasecmp(path.c_str() + dot, ".ap3") == 0 || strcasecmp(path.c_str() + dot, ".mp3") == 0;
}

Result<> Parse(std::span<const std::string> args, SaveArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Result<CliOption> option = ParseSourceOption(args, i, out.source);
    if (!option) return Failure{option.Reason()};
    if (*option == CliOption::kTaken) continue;
    if (a == "--cue") {
      if (i + 1 >= args.size()) return Failure{"--cue needs I[:OFFSET_MS[:LENGTH_MS]]"};
      const auto cue = ParseCue(args[++i]);
      if (!cue) return Failure{"--cue expects I[:OFFSET_MS[:LENGTH_MS]] (a length above 0), not '" + args[i] + "'"};
      out.cues.push_back(*cue);
    } else if (a.rfind("--", 0) == 0) {
      return Failure{"unknown option '" + a + "'"};
    } else if (!out.out.empty()) {
      return Failure{"unexpected argument '" + a + "'"};
    } else {
      out.out = a;
    }
  }
  if (Result<> checked = CheckSourceArgs(out.source); !checked) return checked;
  if (out.cues.empty()) return Failure{"give at least one --cue"};
  if (out.out.empty()) return Failure{"give the file to write (OUT)"};
  if (!HasCueListExtension(out.out)) return Failure{"OUT must end in .ap3 or .mp3, not '" + out.out + "'"};
  return {};
}

int RunSave(std::span<const std::string> args) {
  SaveArgs a;
  if (const Result<> parsed = Parse(args, a); !parsed) return CliUsageError(kName, parsed.Reason());
  // A file size limit gives a write error to report, not the end of the program.
  std::signal(SIGXFSZ, SIG_IGN);
  CliProfile profile;
  int result = kCliFailed;
  {
    CliSession session(a.source);
    if (!session.OpenIndex()) return session.Interrupted() ? kCliInterrupted : kCliFailed;
    if (const Result<> added = session.AddCues(a.cues); !added) return CliUsageError(kName, added.Reason());
    session.PrintStatusTexts();
    session.ClearError();
    CKestrunePlay5Doc& doc = session.Doc();
    if (!doc.SaveCueListTo(a.out)) return kCliFailed;
    if (!session.WaitForServer([&] { return !doc.HasWriter() && doc.GetMachineState() == PlaySave::IDLE; },
                               [] { return true; })) {
      doc.OnStop();
      std::fprintf(stderr, "%s\n", session.StatusText().c_str());
      return kCliFailed;
    }
    // What the save left, and where, as the status bar says it.
    const std::string& done = session.StatusText();
    if (session.Interrupted()) {
      std::fprintf(stderr, "%s\n", done.c_str());
      return kCliInterrupted;
    }
    // A refused entry is left out: the file is not the whole cue list.
    if (!session.ErrorBox().empty() || session.Doc().IsModified()) {
      std::fprintf(stderr, "%s\n", done.c_str());
      return kCliFailed;
    }
    std::printf("%s\n", done.c_str());
    result = kCliOk;
  }
  std::fflush(stdout);
  return result;
}

const std::string kUsage = std::string(kCliSourceUsage) + " --cue I[:OFFSET_MS[:LENGTH_MS]] [--cue ...] OUT";
const std::string kSummary =
    std::string(
        "save stretches of an archive's segments to an .ap3 or .mp3 file as the player saves its cue list; "
        "I is the place `index` prints with the same options, OFFSET_MS and LENGTH_MS a stretch of that "
        "segment (default: all of it); OUT may be the archive read from; Ctrl+C stops and keeps what was written "
        "(beside OUT, as OUT-partial, when a file stood there); ") +
    kCliSourceSummary;

const CliCommandRegistration kReg{CliCommand{kName, kUsage, kSummary, &RunSave}};

}  // namespace

}  // namespace kestrune
