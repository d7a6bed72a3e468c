// kestrune-cli index: the archive session of the player without its windows. The real document
// connects (or opens a file), logs in, chooses the archive with its date range, weekdays and
// time of day as the Open Archive dialog would, reads and filters the index, and this prints it:
// one line per listed segment ("I<TAB>START<TAB>DURATION_MS<TAB>SKIM", START in the "%x" form
// of probe and ap3 list), then the status bar's text ("Ready (K of N segments)").
//
// A box after which the document goes on is printed on standard error and the command goes on;
// a box that ends the step is printed there and the command exits 1; usage errors exit 2. The
// settings store is read but never written; --save-state writes exactly the file it names.
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/SettingsPaths.h"
#include "app/settings/SettingsStore.h"
#include "foundation/AbsoluteTime.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/KestruneRPCCli.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/DateRange.h"
#include "session/HeadlessHost.h"
#include "session/HeadlessMainLoop.h"
#include "session/OpenArchiveDlgModel.h"
#include "tools/cli/CliCommand.h"

namespace {

constexpr std::string_view kName = "index";

struct IndexArgs {
  std::string server;
  std::string user;
  std::optional<std::string> password;
  std::optional<std::string> archive;
  std::string file;
  std::optional<int> range;
  std::optional<LocalDate> first;
  std::optional<LocalDate> last;
  std::optional<uint32_t> days;
  std::optional<uint32_t> from;
  std::optional<uint32_t> to;
  std::string saveState;
  bool noPassword = false;
  bool noArchive = false;
  uint32_t timeoutSeconds = 30;
};

std::optional<uint32_t> Number(const std::string& text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "YYYY-MM-DD".
std::optional<LocalDate> Date(const std::string& text) {
  AbsoluteTime time;
  if (text.size() != 10 || !time.Parse("%Y-%m-%d", text.c_str(), 0)) return std::nullopt;
  const LocalDate date{time.GetYear(), time.GetMonth(), time.GetDay()};
  if (!IsValidDate(date)) return std::nullopt;
  return date;
}

// "HH:MM:SS" as seconds since midnight.
std::optional<uint32_t> TimeOfDay(const std::string& text) {
  AbsoluteTime time;
  if (text.size() != 8 || !time.Parse("%H:%M:%S", text.c_str(), 0)) return std::nullopt;
  return static_cast<uint32_t>(time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond());
}

std::optional<std::string> Parse(std::span<const std::string> args, IndexArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-password") {
      out.noPassword = true;
      continue;
    }
    if (a == "--no-archive") {
      out.noArchive = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) return "unexpected argument '" + a + "'";
    if (i + 1 >= args.size()) return a + " needs a value";
    const std::string& v = args[++i];
    if (a == "--server") {
      out.server = v;
    } else if (a == "--user") {
      out.user = v;
    } else if (a == "--password") {
      out.password = v;
    } else if (a == "--archive") {
      out.archive = v;
    } else if (a == "--file") {
      out.file = v;
    } else if (a == "--save-state") {
      out.saveState = v;
    } else if (a == "--range") {
      const auto code = Number(v);
      if (!code || *code > kDateRangeLast) return "--range expects a code from 0 to 6, not '" + v + "'";
      out.range = static_cast<int>(*code);
    } else if (a == "--dates") {
      if (i + 1 >= args.size()) return "--dates needs FIRST and LAST";
      out.first = Date(v);
      out.last = Date(args[++i]);
      if (!out.first || !out.last) return "--dates expects two dates YYYY-MM-DD";
    } else if (a == "--days") {
      const auto mask = Number(v);
      if (!mask || *mask > 127) return "--days expects a weekday mask from 0 to 127, not '" + v + "'";
      out.days = *mask;
    } else if (a == "--time") {
      const size_t dash = v.find('-');
      const auto from = dash == std::string::npos ? std::nullopt : TimeOfDay(v.substr(0, dash));
      const auto to = dash == std::string::npos ? std::nullopt : TimeOfDay(v.substr(dash + 1));
      if (!from || !to) return "--time expects HH:MM:SS-HH:MM:SS, not '" + v + "'";
      out.from = *from;
      out.to = *to;
    } else if (a == "--timeout") {
      const auto seconds = Number(v);
      if (!seconds || *seconds == 0) return "--timeout expects a number of seconds above 0";
      out.timeoutSeconds = *seconds;
    } else {
      return "unknown option '" + a + "'";
    }
  }
  const bool remote = !out.server.empty();
  if (remote == !out.file.empty()) return "give either --server (with --user and --archive) or --file";
  if (remote && (out.user.empty() || !out.archive)) return "--server needs --user and --archive";
  if (out.range && *out.range != kDateRangeSelected && out.first) return "--dates go with --range 0 only";
  if (out.range == kDateRangeSelected && !out.first) return "--range 0 needs --dates";
  if (out.first) out.range = kDateRangeSelected;
  const bool apcf = !remote && CKestrunePlay5Doc::IsConnectionFilePath(out.file);
  if (!remote && !apcf) {
    if (out.range) return "--range and --dates do not apply to an archive audio file";
    if (!out.saveState.empty()) return "--save-state needs a server connection (--server or an .apcf file)";
  }
  if (out.saveState.empty() && (out.noPassword || out.noArchive)) return "--no-password and --no-archive go with --save-state";
  return std::nullopt;
}

// Reads a password from standard input as the login dialog would ask for it: without echo on a
// terminal. Nothing at the end of the input counts as cancelled.
std::optional<std::string> ReadPassword(const std::string& user, const std::string& server) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "Password for %s at %s: ", user.c_str(), server.c_str());
    std::fflush(stderr);
    if (tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  if (!got && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int64_t RangeStart(const IndexArgs& a, int64_t& end) {
  int64_t start = 0;
  if (*a.range == kDateRangeSelected) {
    start = LocalDateTime(*a.first, 0, 0, 0);
    end = LocalDateTime(*a.last, 23, 59, 59);
  } else {
    (void)ComputeRange(*a.range, start, end);
  }
  return start;
}

class IndexRun {
 public:
  explicit IndexRun(const IndexArgs& a) : a_(a) {
    loop_.Link(dispatcher_);
    host_.SetRecordLimit(0);
    host_.SetObserver([this](const HostCall& call) { Observe(call); });
    doc_.SetClientQueue(&queue_);
    loop_.SetDocument(&doc_, [this](int code, intptr_t argument) { doc_.OnDocEvent(code, argument); });
  }

  ~IndexRun() {
    loop_.SetDocument(nullptr, {});
    doc_.OnCloseDocument();
    loop_.Unlink();
  }

  int Run() {
    if (!doc_.OnNewDocument()) return kCliFailed;
    doc_.OnDocEvent(CKestrunePlay5Doc::kEventStartup, 0);
    host_.AnswerLogin([this](LoginValues& values) { return AskPassword(values); });
    host_.AnswerOpenArchive([this](OpenArchiveDlgModel& model) { return ChooseArchive(model); });
    if (!Start()) return kCliFailed;
    if (!loop_.RunUntil([this] { return done_; }, a_.timeoutSeconds * 1000)) {
      std::fprintf(stderr, "No answer for %u seconds.\n", a_.timeoutSeconds);
      return kCliFailed;
    }
    if (failed_) return kCliFailed;
    for (size_t i = 0; i < doc_.GetSegmentCount(); ++i) {
      const ILoggerSegment* s = doc_.GetSegment(i);
      std::printf("%zu\t%s\t%u\t%d\n", i, FormatTime(s->GetStartTime(), "%x").c_str(), s->GetDuration(),
                  s->IsSkim() ? 1 : 0);
    }
    std::printf("%s\n", ready_.c_str());
    if (!a_.saveState.empty()) {
      std::string error;
      if (!doc_.WriteConnectionState(a_.saveState, !a_.noPassword, !a_.noArchive, error)) {
        std::fprintf(stderr, "Unable to open file %s (%s)\n", a_.saveState.c_str(), error.c_str());
        return kCliFailed;
      }
    }
    return kCliOk;
  }

 private:
  bool Start() {
    if (!a_.server.empty()) {
      if (!doc_.ConnectWithParameters(a_.server, a_.user, a_.password.value_or(""))) return Cancelled();
      return true;
    }
    if (!doc_.OpenDocumentFile(a_.file)) return Cancelled();
    // The options given override what the file says (an archive audio file: its filter).
    IndexFilter& filter = doc_.GetFilter();
    filter.SetFilter(a_.days.value_or(filter.GetDayMask()), a_.from.value_or(filter.GetFrom()),
                     a_.to.value_or(filter.GetTo()));
    if (a_.range) {
      int64_t end = 0;
      const int64_t start = RangeStart(a_, end);
      doc_.SetDateRange(*a_.range, start, end);
    }
    return true;
  }

  bool Cancelled() {
    // The document has printed its box; a cancelled password prompt has not.
    if (!failed_) std::fprintf(stderr, "Nothing to open: no password was given.\n");
    return false;
  }

  bool AskPassword(LoginValues& values) {
    const std::optional<std::string> password = ReadPassword(values.user, values.server);
    if (!password) return false;
    values.password = *password;
    return true;
  }

  bool ChooseArchive(OpenArchiveDlgModel& model) {
    if (a_.archive && !model.SelectArchive(*a_.archive)) {
      std::fprintf(stderr, "Archive %s not found\n", a_.archive->c_str());
      Finish(true);
      return false;
    }
    (void)model.ChooseRange(a_.range.value_or(kDateRangeToday));
    if (a_.first) {
      (void)model.SetFirstDate(*a_.first);
      (void)model.SetLastDate(*a_.last);
    }
    const uint32_t days = a_.days.value_or(127);
    for (int day = 1; day <= 7; ++day) model.SetDayChecked(day, (days & (1u << (day - 1))) != 0);
    (void)model.SetFromTime(a_.from.value_or(0));
    (void)model.SetToTime(a_.to.value_or(86399));
    return true;
  }

  void Observe(const HostCall& call) {
    if (call.kind == HostCall::kBox) {
      std::fprintf(stderr, "%s\n", call.text.c_str());
      if (call.number == static_cast<int>(BoxKind::kError)) Finish(true);
    } else if (call.kind == HostCall::kStatusText && call.text.rfind("Ready (", 0) == 0) {
      ready_ = call.text;
      Finish(false);
    }
  }

  void Finish(bool failed) {
    if (done_) return;
    done_ = true;
    failed_ = failed;
  }

  const IndexArgs& a_;
  ClientDispatcher dispatcher_;
  KestruneRPCCli client_{dispatcher_};
  Client2MsgQueue queue_{0, Client2MsgQueue::kNoLimit};
  HeadlessMainLoop loop_{queue_};
  HeadlessHost host_{loop_};
  CKestrunePlay5Doc doc_{host_, dispatcher_, client_};
  bool done_ = false;
  bool failed_ = false;
  std::string ready_;
};

int RunIndex(std::span<const std::string> args) {
  IndexArgs a;
  if (const auto problem = Parse(args, a)) return CliUsageError(kName, *problem);
  // The user's settings (key texts, remembered choices) are read, never written.
  SettingsStore profile(ProfilePath(ConfigHome()), true);
  SetAppSettings(&profile);
  int result = kCliFailed;
  {
    IndexRun run(a);
    result = run.Run();
  }
  SetAppSettings(nullptr);
  std::fflush(stdout);
  return result;
}

const CliCommandRegistration kReg{CliCommand{
    kName,
    "(--server ADDRESS --user U [--password P] --archive NAME | --file FILE) [--range CODE | --dates FIRST LAST] "
    "[--days MASK] [--time FROM-TO] [--save-state FILE [--no-password] [--no-archive]] [--timeout SECONDS]",
    "read an archive's index through the player's session and print the listed segments and the status text; "
    "FILE is an .ap3 or an .apcf; without --password the password is read from standard input (an argument is "
    "visible to other users of this computer); CODE 0-6 as the Open Archive dialog (default 1, today), dates "
    "YYYY-MM-DD, MASK bit 0 Sunday ... bit 6 Saturday (default 127), times HH:MM:SS (default 00:00:00-23:59:59)",
    &RunIndex}};

}  // namespace
