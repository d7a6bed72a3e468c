// The player's session without its windows, for the commands that work on an archive's index
// (index, save, mail): the real document with a headless host and loop, a dispatcher and RPC
// client of its own, and the user's profile read but never written. It connects (or opens a
// file), logs in, chooses the archive with its date range, weekdays and time of day as the Open
// Archive dialog would be answered, and reads and filters the index up to the status text
// "Ready (K of N segments)".
//
// Boxes: each is printed on standard error; one after which the document gave up a step (an
// error box) is also kept as the command's failure. Main thread only, except CliInterrupt's
// handler thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "foundation/AbsoluteTime.h"
#include "foundation/Result.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/KestruneRPCCli.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/DateRange.h"
#include "session/HeadlessHost.h"
#include "session/HeadlessMainLoop.h"
#include "settings/SettingsStore.h"

namespace kestrune {

// The exit code of a command stopped by Ctrl+C.
inline constexpr int kCliInterrupted = 130;

// Where the index comes from and how it is filtered.
struct CliSourceArgs {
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
  uint32_t timeoutSeconds = 30;

  bool IsRemote() const { return !server.empty(); }
};

// The usage text of the source and filter options, and what they mean.
inline constexpr const char* kCliSourceUsage =
    "(--server ADDRESS --user U [--password P] --archive NAME | --file FILE) [--range CODE | --dates FIRST LAST] "
    "[--days MASK] [--time FROM-TO] [--timeout SECONDS]";
inline constexpr const char* kCliSourceSummary =
    "FILE is an .ap3 or an .apcf; without --password the password is read from standard input (an argument is "
    "visible to other users of this computer); CODE 0-6 as the Open Archive dialog (default 1, today), dates "
    "YYYY-MM-DD, MASK bit 0 Sunday ... bit 6 Saturday (default 127), times HH:MM:SS (default 00:00:00-23:59:59), "
    "SECONDS how long the server may send nothing at any step, also in the middle of the audio (default 30)";

enum class CliOption { kNotMine, kTaken };

// Takes args[i] (and its values, moving i past them) when it is a source or filter option;
// the problem when its value is wrong.
Result<CliOption> ParseSourceOption(std::span<const std::string> args, size_t& i, CliSourceArgs& out);
// The checks among the source options once all are read.
Result<> CheckSourceArgs(CliSourceArgs& out);

// A whole number of 32 bits written out in full ("12", not "12x" or "-1").
std::optional<uint32_t> ParseCliNumber(const std::string& text);

// A cue entry named on the command line: "I[:OFFSET_MS[:LENGTH_MS]]", I the place the index
// lists the segment at; without a length the stretch runs to the segment's end.
struct CliCue {
  size_t index = 0;
  uint32_t offsetMs = 0;
  uint32_t lengthMs = CLoggerSegmentEntry::kToEnd;
};
std::optional<CliCue> ParseCue(const std::string& text);

// Installs the user's application profile, read only, for its lifetime.
class CliProfile {
 public:
  CliProfile();
  ~CliProfile();
  CliProfile(const CliProfile&) = delete;
  CliProfile& operator=(const CliProfile&) = delete;

 private:
  SettingsStore store_;
};

// Ctrl+C (SIGINT) and SIGTERM while a command runs: blocked in this thread and in every thread
// started after this object is made, and taken by a thread of its own that runs `onInterrupt`
// for the first one; a second one ends the process at once (exit 130), whatever it was doing.
// Make it before anything starts a thread.
class CliInterrupt {
 public:
  explicit CliInterrupt(std::function<void()> onInterrupt);
  ~CliInterrupt();
  CliInterrupt(const CliInterrupt&) = delete;
  CliInterrupt& operator=(const CliInterrupt&) = delete;

 private:
  std::function<void()> onInterrupt_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};  // read by the handler thread at its wake-up signal
};

class CliSession {
 public:
  // Ctrl+C (or SIGTERM) stops what the document runs, as the user's Stop does, and ends the wait
  // of OpenIndex and a password prompt; Interrupted() then holds.
  explicit CliSession(const CliSourceArgs& args);
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // Opens the source and reads its index; false after printing why (a box, no password, no
  // answer within the time-out).
  [[nodiscard]] bool OpenIndex();

  // Adds the cues to the document's cue list, in order; the problem when one names a place the
  // index does not list (then none is added).
  Result<> AddCues(const std::vector<CliCue>& cues);

  // Runs the loop until `done` holds; false when nothing happened for `idleMs` milliseconds.
  [[nodiscard]] bool RunUntil(const std::function<bool()>& done, uint32_t idleMs);
  // Runs the loop until `done` holds and returns true. While `onServer` holds, the server must
  // keep sending: replies handed to the document and audio written into a file count, the
  // loop's own timers do not. After the time-out without either it prints "No answer for N
  // seconds." and returns false.
  [[nodiscard]] bool WaitForServer(const std::function<bool()>& done, const std::function<bool()>& onServer);

  // The text of the first error box since the last ClearError; empty when none.
  const std::string& ErrorBox() const { return errorBox_; }
  void ClearError() { errorBox_.clear(); }
  const std::string& ReadyText() const { return ready_; }
  // The status bar's text as the document last set it (after a save: what it left, and where).
  const std::string& StatusText() const { return statusText_; }
  bool Interrupted() const { return interrupted_; }
  // From now on the status dialog's texts ("Saving to ...", "Sending email message...") are
  // printed on standard error as they change; a text that repeats the first line of the one
  // before (a save's progress under its text) is printed without it.
  void PrintStatusTexts() { printStatus_ = true; }

  CKestrunePlay5Doc& Doc() { return doc_; }
  HeadlessHost& Host() { return host_; }
  HeadlessMainLoop& Loop() { return loop_; }

 private:
  bool Start();
  bool AskPassword(LoginValues& values);
  bool ChooseArchive(OpenArchiveDlgModel& model);
  void Observe(const HostCall& call);
  void OnInterrupt();

  // A pipe the interrupt thread writes a byte to, for a wait outside the loop.
  struct WakePipe {
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
    int fd[2];
  };

  // Made before the interrupt thread starts, which takes them at once.
  WakePipe wake_;
  std::mutex interruptLock_;
  bool acceptInterrupt_ = false;  // guarded by interruptLock_
  bool pendingInterrupt_ = false;  // guarded by interruptLock_
  // Before the members below: the signals are blocked before any of them starts a thread.
  std::unique_ptr<CliInterrupt> interrupt_;
  bool interrupted_ = false;       // loop thread
  const CliSourceArgs& a_;
  ClientDispatcher dispatcher_;
  KestruneRPCCli client_{dispatcher_};
  Client2MsgQueue queue_{0, Client2MsgQueue::kNoLimit};
  HeadlessMainLoop loop_{queue_};
  HeadlessHost host_{loop_};
  CKestrunePlay5Doc doc_{host_, dispatcher_, client_};
  std::string errorBox_;
  std::string ready_;
  std::string statusText_;
  bool archiveMissing_ = false;
  bool printStatus_ = false;
  std::string statusHead_;  // the first line of the status text printed last
  std::string statusShown_;  // the status text printed last
};

}  // namespace kestrune
