// kestrune-cli probe: the administrator's connectivity check. Connects to a logger server as
// the player does (handshake, log-in, archive list, attach, index, optionally one stretch of
// audio) and prints what it got, one line per fact; failures print the player's own message
// texts and exit with status 1. No reply for --timeout seconds also fails (the protocol has
// no time-out of its own).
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

#include "app/credentials/LoginDigest.h"
#include "foundation/AbsoluteTime.h"
#include "foundation/IWrite1.h"
#include "protocol/HeadlessClientPump.h"
#include "protocol/KestruneRPCCli.h"
#include "session/segments/ILoggerSegment.h"
#include "tools/cli/CliCommand.h"

namespace {

constexpr std::string_view kName = "probe";
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

constexpr const char* kConnectFailed = "Connect failed. Plase check the server address and port.";
constexpr const char* kConnectionLost = "The connection to the server was lost! Please reconnect.";
constexpr const char* kConnectionRefused =
    "The server refused the connection! The server connection limit was reached, please try again later.";
constexpr const char* kNoArchives =
    "No archives found! Archives may be inactive or you do not have access rights to the active archives.";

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

class FileSink : public IWrite1 {
 public:
  explicit FileSink(std::function<void()> onWrite) : onWrite_(std::move(onWrite)) {}
  ~FileSink() override { Close(); }
  bool Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
  }
  bool Write(const void* data, uint32_t size) override {
    if (file_ == nullptr || std::fwrite(data, 1, size, file_) != size) {
      failed_ = true;
      return false;
    }
    bytes_ += size;
    onWrite_();
    return true;
  }
  // False when any write or the close failed.
  bool Close() {
    if (file_ != nullptr && std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
  }
  uint64_t Bytes() const { return bytes_; }

 private:
  std::function<void()> onWrite_;
  std::FILE* file_ = nullptr;
  uint64_t bytes_ = 0;
  bool failed_ = false;
};

// Runs the conversation on the pump's thread, as the document would, and tells the command's
// thread when it is over.
class ProbeClient : public IClient2 {
 public:
  ProbeClient(const ProbeOptions& options, KestruneRPCCli& client, ClientDispatcher& dispatcher)
      : o_(options), client_(client), dispatcher_(dispatcher), sink_([this] { Touch(); }) {}

  // Waits until the conversation ends or nothing happened for the time-out; the exit status.
  int Wait() {
    std::unique_lock hold(lock_);
    for (;;) {
      if (done_) return status_;
      const uint64_t seen = activity_;
      if (!changed_.wait_for(hold, std::chrono::seconds(o_.timeoutSeconds),
                             [&] { return done_ || activity_ != seen; })) {
        done_ = true;  // whatever still arrives is not reported
        std::fprintf(stderr, "No answer from the server for %u seconds.\n", o_.timeoutSeconds);
        return kCliFailed;
      }
    }
  }

  bool OnArrayOverflowError(const char*, uint32_t, uint32_t) override { return false; }
  bool ArchiveIndexBegin(uint32_t code, const char* message) override {
    Touch();
    return code == 0 || Fail(code, message);
  }
  bool ArchiveIndexEnd() override {
    std::printf("index %zu items\n", items_.size());
    if (!o_.audio) return Finish(kCliOk);
    if (o_.audioIndex >= items_.size()) {
      std::fprintf(stderr, "The index has no item %u.\n", o_.audioIndex);
      return Finish(kCliFailed);
    }
    if (!sink_.Open(o_.outFile)) {
      std::fprintf(stderr, "Unable to open file %s\n", o_.outFile.c_str());
      return Finish(kCliFailed);
    }
    return Sent(client_.GetEncoder().AudioRequest(items_[o_.audioIndex], o_.offsetMs, o_.lengthMs));
  }
  bool ArchiveIndexItem(ILoggerSegment* segment) override {
    std::unique_ptr<ILoggerSegment> owned(segment);
    Touch();
    if (!segment) return false;
    const RelativeTime start = segment->GetStartTime();
    std::printf("item %s %u %d\n", FormatTime(start, "%x").c_str(), segment->GetDuration(), segment->IsSkim() ? 1 : 0);
    items_.push_back(start.GetTicks());
    return true;
  }
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override {
    std::unique_ptr<ILoggerSegment> owned(segment);
    Touch();
    return true;
  }
  bool ArchiveListBegin(uint32_t code, const char* message) override {
    Touch();
    return code == 0 || Fail(code, message);
  }
  bool ArchiveListEnd() override {
    if (archives_.empty()) {
      std::fprintf(stderr, "%s\n", kNoArchives);
      return Finish(kCliFailed);
    }
    const std::string& name = o_.archive ? *o_.archive : archives_.front();
    return Sent(client_.GetEncoder().AttachToArchive(name.c_str()));
  }
  bool ArchiveListItem(const char* name) override {
    Touch();
    if (name == nullptr) return false;
    std::printf("archive %s\n", name);
    archives_.emplace_back(name);
    return true;
  }
  bool ArchiveStatus(uint64_t, uint64_t, uint32_t, uint16_t, uint16_t) override { return Touch(); }
  bool ArchiveStatusError(uint32_t, const char*) override { return Touch(); }
  bool AttachToArchiveResult(uint32_t code, const char* message) override {
    if (code != 0) return Fail(code, message);
    return Sent(client_.GetEncoder().IndexRequest(o_.fromTicks, o_.toTicks));
  }
  bool AudioBegin(int64_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, bool, bool) override {
    Touch();
    dispatcher_.SetAudioSink(&sink_);
    client_.RequestStartAudio();
    return true;
  }
  bool AudioEnd() override { return EndAudio(); }
  bool AudioError(uint32_t code, const char* message) override {
    if (code == 0) return EndAudio();
    dispatcher_.SetAudioSink(nullptr);
    return Fail(code, message);
  }
  bool ConnectResult(uint32_t code, const char* message) override {
    if (code != 0) return Fail(code, message);
    return Sent(client_.GetEncoder().ArchiveListRequest(1));
  }
  bool OnConnect() override {
    return Sent(client_.GetEncoder().Connect(o_.user.c_str(), MakeLoginDigest(o_.user, o_.password).c_str()));
  }
  bool OnConnectFailed() override { return Message(kConnectFailed); }
  bool OnConnectInit() override { return Touch(); }
  bool OnConnectionLost() override { return Message(kConnectionLost); }
  bool OnConnectionRefused() override { return Message(kConnectionRefused); }
  bool ServerVersionResult(uint32_t, uint32_t, uint32_t, uint32_t) override { return Touch(); }

 private:
  bool EndAudio() {
    dispatcher_.SetAudioSink(nullptr);
    if (!sink_.Close()) {
      std::fprintf(stderr, "Unable to write file %s\n", o_.outFile.c_str());
      return Finish(kCliFailed);
    }
    std::printf("audio %llu bytes\n", static_cast<unsigned long long>(sink_.Bytes()));
    return Finish(kCliOk);
  }
  bool Touch() {
    {
      std::lock_guard hold(lock_);
      ++activity_;
    }
    changed_.notify_all();
    return true;
  }
  bool Sent(bool ok) {
    // A request that cannot be written means the connection is gone.
    return ok ? Touch() : Message(kConnectionLost);
  }
  bool Fail(uint32_t code, const char* message) {
    if (!IsDone()) std::fprintf(stderr, "%s (%d)\n", message != nullptr ? message : "", static_cast<int>(code));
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
  std::vector<std::string> archives_;
  std::vector<int64_t> items_;
  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t activity_ = 0;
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
               "port 9020 by default; --timeout (default 30) ends a silent conversation",
               &RunProbe}};

}  // namespace
