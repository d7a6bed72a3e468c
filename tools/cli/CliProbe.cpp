// kestrune-cli probe: the administrator's connectivity check. Connects to a logger server as
// the player does (handshake, log-in, archive list, attach, index, optionally one stretch of
// audio) and prints what it got, one line per fact; failures print the player's own message
// texts and exit with status 1. Each reply is checked against the request it answers (one
// that answers nothing fails the check), audio past the requested stretch is refused, and
// every step must be answered in full within --timeout seconds (the protocol has no time-out
// of its own). Text from the server is printed with control characters escaped; the audio
// goes to a new file beside OUTFILE that takes its name only once it is complete.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "credentials/LoginDigest.h"
#include "foundation/AbsoluteTime.h"
#include "foundation/AtomicOutputFile.h"
#include "foundation/IWrite1.h"
#include "protocol/Client2Defaults.h"
#include "protocol/ConnectionTexts.h"
#include "protocol/HeadlessClientPump.h"
#include "protocol/KestruneRPCCli.h"
#include "segments/ILoggerSegment.h"
#include "segments/Mp3StreamFormat.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/EscapeForTerminal.h"

namespace kestrune {

namespace {

constexpr std::string_view kName = "probe";
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

using connectiontext::kConnectFailed;
using connectiontext::kNoArchives;
constexpr const char* kConnectionLost = connectiontext::kLost;
constexpr const char* kConnectionRefused = connectiontext::kRefused;

struct ProbeOptions {
  std::string server;
  std::string user;
  std::string password;
  std::optional<std::string> archive;
  int64_t fromTicks = 0;
  int64_t toTicks = 0;
  bool audio = false;
  uint32_t audioIndex = 0;
  uint32_t offsetMs = 0;
  uint32_t lengthMs = 0;
  std::string outFile;
  uint32_t timeoutSeconds = 30;
};

// The audio file: written under a new name beside the target and renamed onto it once
// complete, so a failure leaves the target as it was and no partial file behind. Writes past
// the limit are refused. Write runs on the connection thread, the rest on the pump's; the
// dispatcher's sink hand-over orders the two.
class FileSink : public IWrite1 {
 public:
  FileSink(std::function<void()> onWrite, std::function<void()> onOverflow)
      : onWrite_(std::move(onWrite)), onOverflow_(std::move(onOverflow)) {}

  Result<> Open(const std::string& path) { return file_.Open(path); }
  // Bytes beyond `limit` are refused (and reported once).
  void SetLimit(uint64_t limit) { limit_.store(limit); }

  bool Write(const void* data, uint32_t size) override {
    if (file_.Fd() < 0 || failed_.load()) return false;
    if (bytes_.load() + size > limit_.load()) {
      if (!overflowed_.exchange(true)) onOverflow_();
      return false;
    }
    if (Result<> written = file_.Write(data, size); !written) {
      // Read by Commit once the dispatcher has handed the sink back.
      writeFailure_ = written.Reason();
      failed_.store(true);
      return false;
    }
    bytes_.fetch_add(size);
    onWrite_();
    return true;
  }
  // Puts the file in place; why not (and nothing left behind) when any write, the flush or the
  // rename failed.
  Result<> Commit() {
    if (failed_.load()) {
      file_.Abandon();
      return Failure{writeFailure_};
    }
    return file_.Commit();
  }
  // Closes and removes the new file; the target stays as it was.
  void Discard() { file_.Abandon(); }
  uint64_t Bytes() const { return bytes_.load(); }

 private:
  std::function<void()> onWrite_;
  std::function<void()> onOverflow_;
  AtomicOutputFile file_;
  std::string writeFailure_;
  std::atomic<uint64_t> limit_{UINT64_MAX};
  std::atomic<uint64_t> bytes_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> overflowed_{false};
};

// Runs the conversation on the pump's thread, as the document would, checks each reply
// against the request it answers, and tells the command's thread when it is over.
class ProbeClient : public Client2Defaults {
 public:
  ProbeClient(const ProbeOptions& options, KestruneRPCCli& client, ClientDispatcher& dispatcher)
      : o_(options), client_(client), dispatcher_(dispatcher), sink_([this] { Touch(); }, [this] { TooMuchAudio(); }) {}

  // Waits until the conversation ends or a step has not been answered in full within the
  // time-out; the exit status.
  int Wait() {
    std::unique_lock hold(lock_);
    for (;;) {
      if (done_) return status_;
      const auto stepStart = stepStart_;
      if (!changed_.wait_until(hold, stepStart + std::chrono::seconds(o_.timeoutSeconds),
                               [&] { return done_ || stepStart_ != stepStart; })) {
        done_ = true;  // whatever still arrives is not reported
        std::fprintf(stderr, "No complete answer from the server within %u seconds.\n", o_.timeoutSeconds);
        return kCliFailed;
      }
    }
  }

  bool ArchiveIndexBegin(uint32_t code, const char* message) override {
    if (step_ != Step::kIndex || indexBegun_) return Unexpected("ArchiveIndexBegin");
    indexBegun_ = true;
    return code == 0 || Fail(code, message);
  }
  bool ArchiveIndexEnd() override {
    if (step_ != Step::kIndex || !indexBegun_) return Unexpected("ArchiveIndexEnd");
    std::printf("index %zu items\n", items_.size());
    if (!o_.audio) return Finish(kCliOk);
    if (o_.audioIndex >= items_.size()) {
      std::fprintf(stderr, "The index has no item %u.\n", o_.audioIndex);
      return Finish(kCliFailed);
    }
    if (const Result<> opened = sink_.Open(o_.outFile); !opened) {
      std::fprintf(stderr, "Unable to open file %s: %s\n", o_.outFile.c_str(), opened.Reason().c_str());
      return Finish(kCliFailed);
    }
    return Sent(client_.GetEncoder().AudioRequest(items_[o_.audioIndex].startTicks, o_.offsetMs, o_.lengthMs),
                Step::kAudioRequested);
  }
  bool ArchiveIndexItem(ILoggerSegment* segment) override {
    std::unique_ptr<ILoggerSegment> owned(segment);
    if (step_ != Step::kIndex || !indexBegun_) return Unexpected("ArchiveIndexItem");
    if (!segment) return false;
    const RelativeTime start = segment->GetStartTime();
    std::printf("item %s %u %d\n", FormatTime(start, "%x").c_str(), segment->GetDuration(), segment->IsSkim() ? 1 : 0);
    items_.push_back(Item{start.GetTicks(), segment->GetDuration()});
    return true;
  }
  // Announced by the server on its own at any time once attached; not part of the check.
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override {
    std::unique_ptr<ILoggerSegment> owned(segment);
    return true;
  }
  bool ArchiveListBegin(uint32_t code, const char* message) override {
    if (step_ != Step::kList || listBegun_) return Unexpected("ArchiveListBegin");
    listBegun_ = true;
    return code == 0 || Fail(code, message);
  }
  bool ArchiveListEnd() override {
    if (step_ != Step::kList || !listBegun_) return Unexpected("ArchiveListEnd");
    if (archives_.empty()) {
      std::fprintf(stderr, "%s\n", kNoArchives);
      return Finish(kCliFailed);
    }
    const std::string& name = o_.archive ? *o_.archive : archives_.front();
    return Sent(client_.GetEncoder().AttachToArchive(name.c_str()), Step::kAttach);
  }
  bool ArchiveListItem(const char* name) override {
    if (step_ != Step::kList || !listBegun_) return Unexpected("ArchiveListItem");
    if (name == nullptr) return false;
    std::printf("archive %s\n", EscapeForTerminal(name != nullptr ? name : "").c_str());
    archives_.emplace_back(name);
    return true;
  }
  // Status and version reports may come at any time and answer nothing.
  bool AttachToArchiveResult(uint32_t code, const char* message) override {
    if (step_ != Step::kAttach) return Unexpected("AttachToArchiveResult");
    if (code != 0) return Fail(code, message);
    return Sent(client_.GetEncoder().IndexRequest(o_.fromTicks, o_.toTicks), Step::kIndex);
  }
  bool AudioBegin(int64_t, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte, uint32_t, uint32_t, bool,
                  bool) override {
    if (step_ != Step::kAudioRequested) return Unexpected("AudioBegin");
    step_ = Step::kAudio;
    const Mp3StreamFormat format{static_cast<uint16_t>(bitrateCode), static_cast<uint16_t>(sampleRate), formatByte};
    sink_.SetLimit(AudioLimit(format));
    dispatcher_.SetAudioSink(&sink_);
    client_.RequestStartAudio();
    return Touch();
  }
  bool AudioEnd() override {
    if (step_ != Step::kAudio) return Unexpected("AudioEnd");
    return EndAudio();
  }
  bool AudioError(uint32_t code, const char* message) override {
    const bool answers = step_ == Step::kAudioRequested || step_ == Step::kAudio;
    if (code == 0) return !answers || EndAudio();  // carries no error
    if (!answers) return Unexpected("AudioError");
    dispatcher_.SetAudioSink(nullptr);
    sink_.Discard();
    return Fail(code, message);
  }
  bool ConnectResult(uint32_t code, const char* message) override {
    if (step_ != Step::kLogin) return Unexpected("ConnectResult");
    if (code != 0) return Fail(code, message);
    return Sent(client_.GetEncoder().ArchiveListRequest(1), Step::kList);
  }
  bool OnConnect() override {
    return Sent(client_.GetEncoder().Connect(o_.user.c_str(), MakeLoginDigest(o_.user, o_.password).c_str()),
                Step::kLogin);
  }
  bool OnConnectFailed() override { return Message(kConnectFailed); }
  bool OnConnectionLost() override { return Message(kConnectionLost); }
  bool OnConnectionRefused() override { return Message(kConnectionRefused); }

 private:
  // The request the next reply must answer.
  enum class Step { kConnect, kLogin, kList, kAttach, kIndex, kAudioRequested, kAudio };

  struct Item {
    int64_t startTicks;
    uint32_t durationMs;
  };

  // The most audio the request can bring: the whole frame groups that cover the stretch (cut
  // at the segment's end), one padding byte per frame and one group to spare.
  uint64_t AudioLimit(const Mp3StreamFormat& format) const {
    const uint32_t durationMs = items_[o_.audioIndex].durationMs;
    const uint32_t leftMs = durationMs > o_.offsetMs ? durationMs - o_.offsetMs : 0;
    const uint32_t ms = std::min(o_.lengthMs, leftMs);
    const uint32_t groupBytes = format.GetGroupBytes();
    if (groupBytes == 0) return 0;
    const uint64_t bytes = format.GetBytesForMs(ms, true);
    return bytes + bytes / groupBytes * format.GetFramesPerGroup() + groupBytes;
  }

  void TooMuchAudio() {
    if (!IsDone()) {
      std::fprintf(stderr, "The server sent more audio than the request asked for (over %llu bytes).\n",
                   static_cast<unsigned long long>(sink_.Bytes()));
    }
    (void)Finish(kCliFailed);
  }
  bool EndAudio() {
    dispatcher_.SetAudioSink(nullptr);
    if (IsDone()) return false;  // already failed (too much audio)
    if (const Result<> committed = sink_.Commit(); !committed) {
      std::fprintf(stderr, "Unable to write file %s: %s\n", o_.outFile.c_str(), committed.Reason().c_str());
      return Finish(kCliFailed);
    }
    std::printf("audio %llu bytes\n", static_cast<unsigned long long>(sink_.Bytes()));
    return Finish(kCliOk);
  }
  bool Unexpected(const char* what) {
    if (!IsDone()) std::fprintf(stderr, "The server sent %s, which answers no request.\n", what);
    return Finish(kCliFailed);
  }
  bool Touch() {
    changed_.notify_all();
    return true;
  }
  bool Sent(bool ok, Step next) {
    // A request that cannot be written means the connection is gone.
    if (!ok) return Message(kConnectionLost);
    step_ = next;
    {
      std::lock_guard hold(lock_);
      stepStart_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
    return true;
  }
  bool Fail(uint32_t code, const char* message) {
    if (!IsDone()) {
      std::fprintf(stderr, "%s\n",
                   connectiontext::Reply(code, EscapeForTerminal(message != nullptr ? message : "")).c_str());
    }
    return Finish(kCliFailed);
  }
  bool Message(const char* text) {
    // Only the first failure counts: a stop after it may bring a second report.
    if (!IsDone()) std::fprintf(stderr, "%s\n", text);
    return Finish(kCliFailed);
  }
  bool IsDone() {
    std::lock_guard hold(lock_);
    return done_;
  }
  bool Finish(int status) {
    std::fflush(stdout);
    {
      std::lock_guard hold(lock_);
      if (!done_) status_ = status;
      done_ = true;
    }
    changed_.notify_all();
    return status == kCliOk;
  }

  const ProbeOptions& o_;
  KestruneRPCCli& client_;
  ClientDispatcher& dispatcher_;
  FileSink sink_;
  Step step_ = Step::kConnect;  // pump thread only
  bool listBegun_ = false;
  bool indexBegun_ = false;
  std::vector<std::string> archives_;
  std::vector<Item> items_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::chrono::steady_clock::time_point stepStart_ = std::chrono::steady_clock::now();
  bool done_ = false;
  int status_ = kCliFailed;
};

bool ParseTicks(const std::string& text, int64_t& ticks) {
  AbsoluteTime time;
  if (!time.Parse(kTimeFormat, text.c_str(), 0)) return false;
  ticks = time.GetTicks();
  return ticks != 0;
}

bool ParseU32(const std::string& text, uint32_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (v > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Fills `o` from the arguments; an error message, or empty on success.
std::string ParseArguments(std::span<const std::string> args, ProbeOptions& o) {
  if (args.size() < 3) return "expects SERVER USER PASSWORD";
  o.server = args[0];
  o.user = args[1];
  o.password = args[2];
  bool haveFrom = false;
  bool haveTo = false;
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& a = args[i];
    const size_t left = args.size() - i - 1;
    if (a == "--archive" && left >= 1) {
      o.archive = args[++i];
    } else if (a == "--from" && left >= 1) {
      if (!ParseTicks(args[++i], o.fromTicks)) return "--from expects \"YYYY-MM-DD HH:MM:SS\"";
      haveFrom = true;
    } else if (a == "--to" && left >= 1) {
      if (!ParseTicks(args[++i], o.toTicks)) return "--to expects \"YYYY-MM-DD HH:MM:SS\"";
      haveTo = true;
    } else if (a == "--audio" && left >= 4) {
      if (!ParseU32(args[i + 1], o.audioIndex) || !ParseU32(args[i + 2], o.offsetMs) ||
          !ParseU32(args[i + 3], o.lengthMs))
        return "--audio expects INDEX OFFSET_MS LENGTH_MS OUTFILE";
      o.outFile = args[i + 4];
      o.audio = true;
      i += 4;
    } else if (a == "--timeout" && left >= 1) {
      if (!ParseU32(args[++i], o.timeoutSeconds) || o.timeoutSeconds == 0) return "--timeout expects seconds";
    } else {
      return "unexpected argument '" + a + "'";
    }
  }
  if (!haveTo || !haveFrom) {
    AbsoluteTime now;
    if (!now.SetTimeT(static_cast<int64_t>(std::time(nullptr)))) return "cannot read the clock";
    if (!haveTo) o.toTicks = now.GetTicks();
    if (!haveFrom) o.fromTicks = o.toTicks - 24 * 3600 * kTicksPerSecond;
  }
  if (o.fromTicks > o.toTicks) return "--from lies after --to";
  return {};
}

int RunProbe(std::span<const std::string> args) {
  ProbeOptions options;
  const std::string error = ParseArguments(args, options);
  if (!error.empty()) return CliUsageError(kName, error);

  ClientDispatcher& dispatcher = ClientDispatcher::Instance();
  KestruneRPCCli& client = KestruneRPCCli::Instance();
  ProbeClient probe(options, client, dispatcher);
  HeadlessClientPump pump(probe);
  if (!pump.Start(dispatcher)) {
    std::fprintf(stderr, "kestrune-cli probe: cannot start the message thread\n");
    return kCliFailed;
  }
  int status = kCliFailed;
  if (!client.Connect(options.server.c_str(), KestruneRPCCli::kDefaultPort)) {
    std::fprintf(stderr, "%s\n", kConnectFailed);
  } else {
    status = probe.Wait();
  }
  (void)client.StopAndWait(500);
  dispatcher.SetAudioSink(nullptr);
  pump.Stop();
  std::fflush(stdout);
  return status;
}

const CliCommandRegistration kReg{
    CliCommand{kName,
               "SERVER USER PASSWORD [--archive NAME] [--from \"YYYY-MM-DD HH:MM:SS\"] [--to \"YYYY-MM-DD HH:MM:SS\"] "
               "[--audio INDEX OFFSET_MS LENGTH_MS OUTFILE] [--timeout SECONDS]",
               "log in to a logger server, list its archives and one archive's index (default: the first "
               "archive, the last 24 hours), optionally save one stretch of audio; SERVER is host[:port], "
               "port 9020 by default; each step must be answered in full within --timeout seconds (default 30)",
               &RunProbe}};

}  // namespace

}  // namespace kestrune
