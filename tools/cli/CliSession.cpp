/*
 * Parses the source, filter and cue options shared by the index commands, and drives the player's
 * document headlessly up to a filtered index. CliInterrupt blocks SIGINT, SIGTERM and SIGUSR1 and
 * takes them on its own thread with sigwait. The first signal writes a byte to the session's wake
 * pipe, so a password prompt waiting in poll returns, and posts OnInterrupt to the loop, or marks
 * it pending until the constructor has wired the loop. OpenIndex starts the document, answers its
 * login and Open Archive dialogs from the arguments, then runs the loop until Observe records a
 * "Ready (" status, an error box, a missing archive or an interrupt. WaitForServer judges progress
 * by dispatched replies plus bytes written, not by the loop's idleness.
 */
#include "tools/cli/CliSession.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "cuelist/PlaySave.h"
#include "session/OpenArchiveDlgModel.h"
#include "settings/SettingsPaths.h"
#include "tools/cli/EscapeForTerminal.h"

namespace kestrune {

namespace {

// "YYYY-MM-DD".
std::optional<LocalDate> Date(const std::string& text) {
  AbsoluteTime time;
  // The length of ten refuses any text not written with a four-digit year and two-digit month and
  // day.
  if (text.size() != 10 || !time.Parse("%Y-%m-%d", text.c_str(), 0)) return std::nullopt;
  const LocalDate date{time.GetYear(), time.GetMonth(), time.GetDay()};
  // What Parse read is checked once more as a calendar date before it is used.
  if (!IsValidDate(date)) return std::nullopt;
  return date;
}

// "HH:MM:SS" as seconds since midnight.
std::optional<uint32_t> TimeOfDay(const std::string& text) {
  AbsoluteTime time;
  if (text.size() != 8 || !time.Parse("%H:%M:%S", text.c_str(), 0)) return std::nullopt;
  // For example "01:02:03" gives 3600 + 120 + 3 = 3723; the largest, "23:59:59", gives 86399, the
  // default end in ChooseArchive.
  return static_cast<uint32_t>(time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond());
}

// Reads a password from standard input as the login dialog would ask for it: without echo on a
// terminal. Nothing at the end of the input counts as cancelled; so does a byte at `wake`
// (the interrupt's), which ends the wait at once.
std::optional<std::string> ReadPassword(const std::string& user, const std::string& server, int wake) {
  // Only a terminal gets a prompt and has echo turned off; piped input is read silently.
  const bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "Password for %s at %s: ", user.c_str(), server.c_str());
    std::fflush(stderr);
    // Echo is turned off only when the current settings could be read.
    if (tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
  }
  // One byte at a time: what follows the line stays for whoever reads standard input next.
  std::string line;
  bool got = false;
  bool woken = false;
  for (;;) {
    // Both descriptors are polled with no time-out: the prompt waits as long as it takes, but a
    // byte from the interrupt thread ends it at once.
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      // A signal that interrupts poll only restarts the wait.
      if (errno == EINTR) continue;
      break;
    }
    // The wake byte is left in the pipe; AskPassword reads it to tell an interrupt from the end of
    // the input.
    if (ready[1].revents != 0) {
      woken = true;
      break;
    }
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of input (0) or a read error ends the line with what was read so far.
    if (n <= 0) break;
    got = true;
    if (c == '\n') break;
    line += c;
  }
  // The settings are put back and a newline printed, since the user's Enter was not echoed.
  if (terminal) {
    (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  // Only an input that ends before any byte cancels; a lone Enter sets got and gives an empty
  // password.
  if (woken || (!got && line.empty())) return std::nullopt;
  // Drops the carriage return of a CRLF line ending.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A box or status text as the terminal may show it: what a server or a file put in it (a reply's
// message, an archive name) cannot act on the terminal; the text's own line breaks stay.
std::string Printable(const std::string& text) {
  std::string out;
  // The loop runs while begin <= size, so a trailing '\n' keeps an empty last line: "a\n" gives
  // "a", then '\n' and an empty segment, so "a\n" again.
  for (size_t begin = 0; begin <= text.size();) {
    // find gives npos after the last newline; min clamps it to the text's end.
    const size_t end = std::min(text.find('\n', begin), text.size());
    if (begin > 0) out += '\n';
    out += EscapeForTerminal(std::string_view(text).substr(begin, end - begin));
    begin = end + 1;
  }
  return out;
}

// Precondition: a.range holds a value, and for range 0 both dates do (CheckSourceArgs and --dates
// ensure it). Range 0 runs from midnight of the first date to 23:59:59 of the last; other codes
// are filled in by ComputeRange.
int64_t RangeStart(const CliSourceArgs& a, int64_t& end) {
  int64_t start = 0;
  if (*a.range == kDateRangeSelected) {
    start = LocalDateTime(*a.first, 0, 0, 0);
    end = LocalDateTime(*a.last, 23, 59, 59);
  } else {
    (void)ComputeRange(*a.range, start, end);
  }
  return start;
}

}  // namespace

// from_chars takes no sign or leading space and fails above 4294967295; the end check refuses
// trailing text such as "12x"; an empty text fails too.
std::optional<uint32_t> ParseCliNumber(const std::string& text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Traces: "3" gives index 3, offset 0 and the length to the end; "3:500" gives offset 500;
// "3:500:2000" gives offset 500 and length 2000. A length of 0 and an empty field ("3::") are
// refused.
std::optional<CliCue> ParseCue(const std::string& text) {
  CliCue cue;
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  const auto index = ParseCliNumber(text.substr(0, first));
  if (!index) return std::nullopt;
  cue.index = *index;
  if (first != std::string::npos) {
    const auto offset =
        ParseCliNumber(text.substr(first + 1, second == std::string::npos ? second : second - first - 1));
    if (!offset) return std::nullopt;
    cue.offsetMs = *offset;
  }
  if (second != std::string::npos) {
    const auto length = ParseCliNumber(text.substr(second + 1));
    if (!length || *length == 0) return std::nullopt;
    cue.lengthMs = *length;
  }
  return cue;
}

Result<CliOption> ParseSourceOption(std::span<const std::string> args, size_t& i, CliSourceArgs& out) {
  static const char* const kOptions[] = {"--server", "--user",  "--password", "--archive", "--file",
                                         "--range",  "--dates", "--days",     "--time",    "--timeout"};
  const std::string& a = args[i];
  bool mine = false;
  for (const char* option : kOptions) mine = mine || a == option;
  // Anything not listed is left with i unchanged for the command's own parser.
  if (!mine) return CliOption::kNotMine;
  if (i + 1 >= args.size()) return Failure{a + " needs a value"};
  // i moves past the value even when the value turns out wrong.
  const std::string& v = args[++i];
  std::string problem;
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
  } else if (a == "--range") {
    const auto code = ParseCliNumber(v);
    if (!code || *code > kDateRangeLast) problem = "--range expects a code from 0 to 6, not '" + v + "'";
    if (code) out.range = static_cast<int>(*code);
  } else if (a == "--dates") {
    // --dates takes two values, so a second one must follow, and i moves past both.
    if (i + 1 >= args.size()) {
      problem = "--dates needs FIRST and LAST";
    } else {
      out.first = Date(v);
      out.last = Date(args[++i]);
      if (!out.first || !out.last) problem = "--dates expects two dates YYYY-MM-DD";
    }
  } else if (a == "--days") {
    const auto mask = ParseCliNumber(v);
    // Seven bits, one per weekday, hence at most 127.
    if (!mask || *mask > 127) problem = "--days expects a weekday mask from 0 to 127, not '" + v + "'";
    if (mask) out.days = *mask;
  } else if (a == "--time") {
    // Split at the first dash: "08:00:00-17:30:00" gives from 28800 and to 63000; without a dash
    // both sides fail.
    const size_t dash = v.find('-');
    const auto from = dash == std::string::npos ? std::nullopt : TimeOfDay(v.substr(0, dash));
    const auto to = dash == std::string::npos ? std::nullopt : TimeOfDay(v.substr(dash + 1));
    if (!from || !to) {
      problem = "--time expects HH:MM:SS-HH:MM:SS, not '" + v + "'";
    } else {
      out.from = *from;
      out.to = *to;
    }
  } else if (a == "--timeout") {
    const auto seconds = ParseCliNumber(v);
    // Zero is refused; the value is how long OpenIndex and WaitForServer wait for traffic.
    if (!seconds || *seconds == 0) problem = "--timeout expects a number of seconds above 0";
    if (seconds) out.timeoutSeconds = *seconds;
  }
  if (!problem.empty()) return Failure{problem};
  return CliOption::kTaken;
}

Result<> CheckSourceArgs(CliSourceArgs& out) {
  const bool remote = out.IsRemote();
  // Exactly one source: a server and a file together, or neither, is refused.
  if (remote == !out.file.empty()) return Failure{"give either --server (with --user and --archive) or --file"};
  if (remote && (out.user.empty() || !out.archive)) return Failure{"--server needs --user and --archive"};
  // Dates go only with range 0 or no range at all; given alone they select range 0 below.
  if (out.range && *out.range != kDateRangeSelected && out.first) return Failure{"--dates go with --range 0 only"};
  if (out.range == kDateRangeSelected && !out.first) return Failure{"--range 0 needs --dates"};
  if (out.first) out.range = kDateRangeSelected;
  // A range and dates apply to a server or a connection file, not to an archive audio file.
  const bool apcf = !remote && CKestrunePlay5Doc::IsConnectionFilePath(out.file);
  if (!remote && !apcf && out.range) return Failure{"--range and --dates do not apply to an archive audio file"};
  return {};
}

// --- The profile and Ctrl+C ----------------------------------------------------------------

CliProfile::CliProfile() : store_(ProfilePath(ConfigHome()), true) { SetAppSettings(&store_); }

CliProfile::~CliProfile() { SetAppSettings(nullptr); }

namespace {

// The same set is used to block, to wait on and to unblock.
sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);  // the handler thread's own wake-up when the command ends
  return set;
}

}  // namespace

CliInterrupt::CliInterrupt(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
  const sigset_t set = InterruptSignals();
  (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this] {
    const sigset_t wanted = InterruptSignals();
    bool interrupted = false;
    for (;;) {
      int signal = 0;
      if (sigwait(&wanted, &signal) != 0) return;
      // stopping_ is set before the destructor sends SIGUSR1, so that wake-up ends the thread; any
      // other SIGUSR1 is ignored.
      if (signal == SIGUSR1 && stopping_) return;
      if (signal == SIGUSR1) continue;
      // The first one stops the command as the user's Stop would; should the command not have
      // ended when another comes, that one ends it at once.
      if (interrupted) _exit(kCliInterrupted);
      interrupted = true;
      onInterrupt_();
    }
  });
}

CliInterrupt::~CliInterrupt() {
  // Set before the wake-up is sent, so the thread sees it when sigwait returns and join does not
  // wait forever.
  stopping_ = true;
  (void)pthread_kill(thread_.native_handle(), SIGUSR1);
  thread_.join();
  // A signal that came meanwhile is dropped with the mask: the command has ended.
  const sigset_t set = InterruptSignals();
  (void)pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// --- The session ---------------------------------------------------------------------------

CliSession::WakePipe::WakePipe() {
  // -1 marks a missing pipe: the destructor skips it and poll ignores a negative descriptor.
  // O_NONBLOCK lets AskPassword look for a wake byte without blocking.
  if (::pipe2(fd, O_CLOEXEC | O_NONBLOCK) != 0) fd[0] = fd[1] = -1;
}

CliSession::WakePipe::~WakePipe() {
  for (const int f : fd) {
    if (f >= 0) ::close(f);
  }
}

CliSession::CliSession(const CliSourceArgs& args)
    : interrupt_(std::make_unique<CliInterrupt>([this] {
        // A password prompt waits outside the loop: it is woken first.
        (void)!::write(wake_.fd[1], "!", 1);
        std::lock_guard hold(interruptLock_);
        if (acceptInterrupt_) {
          loop_.Post([this] { OnInterrupt(); });
        } else {
          pendingInterrupt_ = true;
        }
      })),
      a_(args) {
  loop_.Link(dispatcher_);
  host_.SetRecordLimit(0);
  // Every host call passes through Observe, which keeps the boxes and status texts the waits below
  // look at.
  host_.SetObserver([this](const HostCall& call) { Observe(call); });
  doc_.SetClientQueue(&queue_);
  loop_.SetDocument(&doc_, [this](int code, intptr_t argument) { doc_.OnDocEvent(code, argument); });
  std::lock_guard hold(interruptLock_);
  acceptInterrupt_ = true;
  if (pendingInterrupt_) loop_.Post([this] { OnInterrupt(); });
}

// Interrupts stop being posted and the handler thread is joined before the document and loop are
// torn down, so no OnInterrupt reaches a loop being dismantled.
CliSession::~CliSession() {
  {
    std::lock_guard hold(interruptLock_);
    acceptInterrupt_ = false;
  }
  interrupt_.reset();
  loop_.SetDocument(nullptr, {});
  doc_.OnCloseDocument();
  loop_.Unlink();
}

bool CliSession::RunUntil(const std::function<bool()>& done, uint32_t idleMs) { return loop_.RunUntil(done, idleMs); }

bool CliSession::WaitForServer(const std::function<bool()>& done, const std::function<bool()>& onServer) {
  using Clock = std::chrono::steady_clock;
  // The progress timer of a save keeps the loop busy, so the loop's idleness says nothing: the
  // server's own traffic is looked at once a second.
  const auto traffic = [this] { return loop_.GetDispatchCount() + doc_.GetBytesWritten(); };
  uint64_t seen = traffic();
  Clock::time_point quietSince = Clock::now();
  for (;;) {
    const Clock::time_point look = Clock::now() + std::chrono::seconds(1);
    (void)RunUntil([&] { return done() || Clock::now() >= look; }, 1000);
    if (done()) return true;
    const uint64_t now = traffic();
    // Any traffic, or a stretch where onServer does not hold, restarts the quiet clock; with the
    // default 30 seconds, 30 one-second looks without traffic while onServer holds end the wait.
    if (now != seen || !onServer()) {
      seen = now;
      quietSince = Clock::now();
    } else if (Clock::now() - quietSince >= std::chrono::seconds(a_.timeoutSeconds)) {
      std::fprintf(stderr, "No answer for %u seconds.\n", a_.timeoutSeconds);
      return false;
    }
  }
}

bool CliSession::OpenIndex() {
  if (!doc_.OnNewDocument()) return false;
  doc_.OnDocEvent(CKestrunePlay5Doc::kEventStartup, 0);
  host_.AnswerLogin([this](LoginValues& values) { return AskPassword(values); });
  host_.AnswerOpenArchive([this](OpenArchiveDlgModel& model) { return ChooseArchive(model); });
  if (!Start()) {
    // The document has printed its box; a cancelled password prompt has not.
    if (errorBox_.empty() && !archiveMissing_ && !interrupted_) {
      std::fprintf(stderr, "Nothing to open: no password was given.\n");
    }
    return false;
  }
  // The idle limit is the time-out in milliseconds: RunUntil gives false once nothing has happened
  // for that long.
  const bool settled = RunUntil(
      [this] { return !ready_.empty() || !errorBox_.empty() || archiveMissing_ || interrupted_; },
      a_.timeoutSeconds * 1000);
  // Checked before settled, so Ctrl+C does not also print "No answer".
  if (interrupted_) return false;
  if (!settled) {
    std::fprintf(stderr, "No answer for %u seconds.\n", a_.timeoutSeconds);
    return false;
  }
  return errorBox_.empty() && !archiveMissing_;
}

Result<> CliSession::AddCues(const std::vector<CliCue>& cues) {
  // Every cue is checked before any is added, so one bad index adds none; with 5 segments the
  // places are 0 to 4 and "--cue 5" fails.
  for (const CliCue& cue : cues) {
    if (cue.index >= doc_.GetSegmentCount()) {
      return Failure{"--cue " + std::to_string(cue.index) + ": the index lists " +
                     std::to_string(doc_.GetSegmentCount()) + " segments"};
    }
  }
  // As the segment list's Add and the player panel's add button do: a stretch of the line's
  // entry, with that entry as its parent.
  for (const CliCue& cue : cues) {
    doc_.GetCueList().Add(doc_.GetEntry(cue.index)->MakeSubEntry(cue.offsetMs, cue.lengthMs));
  }
  return {};
}

bool CliSession::Start() {
  if (a_.IsRemote()) return doc_.ConnectWithParameters(a_.server, a_.user, a_.password.value_or(""));
  if (!doc_.OpenDocumentFile(a_.file)) return false;
  // The options given override what the file says (an archive audio file: its filter).
  IndexFilter& filter = doc_.GetFilter();
  // A filter field not given on the command line keeps the value read from the file.
  filter.SetFilter(a_.days.value_or(filter.GetDayMask()), a_.from.value_or(filter.GetFrom()),
                   a_.to.value_or(filter.GetTo()));
  if (a_.range) {
    int64_t end = 0;
    const int64_t start = RangeStart(a_, end);
    doc_.SetDateRange(*a_.range, start, end);
  }
  return true;
}

bool CliSession::AskPassword(LoginValues& values) {
  const std::optional<std::string> password = ReadPassword(values.user, values.server, wake_.fd[0]);
  if (!password) {
    char byte = 0;
    // A byte is there only when the interrupt thread wrote one, so Ctrl+C sets interrupted_, while
    // the end of the input leaves it unset.
    if (::read(wake_.fd[0], &byte, 1) == 1) interrupted_ = true;
    return false;
  }
  values.password = *password;
  return true;
}

bool CliSession::ChooseArchive(OpenArchiveDlgModel& model) {
  // CheckSourceArgs requires --archive with a server.
  if (a_.archive && !model.SelectArchive(*a_.archive)) {
    std::fprintf(stderr, "Archive %s not found\n", a_.archive->c_str());
    archiveMissing_ = true;
    return false;
  }
  (void)model.ChooseRange(a_.range.value_or(kDateRangeToday));
  if (a_.first) {
    (void)model.SetFirstDate(*a_.first);
    (void)model.SetLastDate(*a_.last);
  }
  const uint32_t days = a_.days.value_or(127);
  // Day d takes bit d-1: mask 65 (bits 0 and 6) checks days 1 and 7, Sunday and Saturday in the
  // usage text's terms.
  for (int day = 1; day <= 7; ++day) model.SetDayChecked(day, (days & (1u << (day - 1))) != 0);
  (void)model.SetFromTime(a_.from.value_or(0));
  (void)model.SetToTime(a_.to.value_or(86399));
  return true;
}

// The user's Stop: a save ends with a file of what was written, a mail in flight is abandoned.
void CliSession::OnInterrupt() {
  // Runs on the loop thread, posted there by the interrupt thread.
  interrupted_ = true;
  doc_.OnStop();
}

void CliSession::Observe(const HostCall& call) {
  if (call.kind == HostCall::kBox) {
    std::fprintf(stderr, "%s\n", Printable(call.text).c_str());
    // Every box is printed; only the first error box is kept, until ClearError.
    if (call.number == static_cast<int>(BoxKind::kError) && errorBox_.empty()) errorBox_ = call.text;
  } else if (call.kind == HostCall::kShowStatus && printStatus_ && call.text != statusShown_) {
    statusShown_ = call.text;
    const size_t lineEnd = call.text.find('\n');
    std::string head = call.text.substr(0, lineEnd);
    // "Saving to X\n10%" followed by "Saving to X\n20%" prints just "20%"; a text with no line
    // break never counts as the same head.
    const bool sameHead = head == statusHead_ && lineEnd != std::string::npos;
    std::fprintf(stderr, "%s\n", Printable(sameHead ? call.text.substr(lineEnd + 1) : call.text).c_str());
    statusHead_ = std::move(head);
  } else if (call.kind == HostCall::kStatusText) {
    statusText_ = call.text;
    // Any status text starting "Ready (" is kept, which ends OpenIndex's wait.
    if (call.text.rfind("Ready (", 0) == 0) ready_ = call.text;
  }
}

}  // namespace kestrune
