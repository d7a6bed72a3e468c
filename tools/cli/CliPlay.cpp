// kestrune-cli play: plays a stretch of an archive audio file (or a whole plain MP3 file), or
// of a segment of a logger server's archive, through the player's whole pipeline: block pipe,
// decoder, sound device. Once a second it
// prints the played time and the level ("00:12.0 level 21544"); it exits when the stretch has
// been heard to its end. Ctrl+C stops at once. The sound device is ALSA's "default", the null
// device where there is none, or what KESTRUNE_SOUND chooses ("null", "alsa:NAME").
// Exit 0 when played to the end, 1 when the file cannot be played, 2 on a usage error, 130
// when interrupted.
#include <csignal>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/AdapterIWrite1ToPlayer.h"
#include "audio/CFileSourceThread.h"
#include "audio/Mp3Player.h"
#include "cuelist/archivefile/CKestruneFileReader.h"
#include "foundation/CWin32Task.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliPlayRemote.h"

namespace {

constexpr std::string_view kName = "play";
constexpr int kCliInterrupted = 130;
constexpr int kPlayerPriority = kThreadPriorityTimeCritical;

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

std::optional<uint32_t> ParseNumber(const std::string& text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct PlayArgs {
  std::string file;
  int segment = 0;
  uint32_t offsetMs = 0;
  std::optional<uint32_t> lengthMs;
  uint32_t volumePercent = 100;
  RemoteStretchRequest remote;  // a server stretch when remote.server is set
};

// Fills `out`; returns a usage message on failure.
std::optional<std::string> Parse(std::span<const std::string> args, PlayArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      if (!out.file.empty()) return "more than one FILE";
      out.file = a;
      continue;
    }
    if (i + 1 >= args.size()) return a + " needs a value";
    if (a == "--server" || a == "--user" || a == "--password" || a == "--archive") {
      std::string& field = a == "--server" ? out.remote.server
                           : a == "--user" ? out.remote.user
                           : a == "--password" ? out.remote.password
                                               : out.remote.archive;
      field = args[++i];
      continue;
    }
    const auto value = ParseNumber(args[++i]);
    if (!value) return a + " needs a number";
    if (a == "--segment") {
      out.segment = static_cast<int>(*value);
    } else if (a == "--offset") {
      out.offsetMs = *value;
    } else if (a == "--length") {
      out.lengthMs = *value;
    } else if (a == "--volume") {
      if (*value > 100) return "--volume is a percentage from 0 to 100";
      out.volumePercent = *value;
    } else {
      return "unknown argument '" + a + "'";
    }
  }
  if (!out.remote.server.empty()) {
    if (!out.file.empty()) return "FILE and --server exclude each other";
    if (out.remote.user.empty() || out.remote.archive.empty()) return "--server needs --user and --archive";
    out.remote.segment = out.segment;
    out.remote.offsetMs = out.offsetMs;
    out.remote.lengthMs = out.lengthMs;
    return std::nullopt;
  }
  if (!out.remote.user.empty() || !out.remote.password.empty() || !out.remote.archive.empty()) {
    return "--user, --password and --archive need --server";
  }
  if (out.file.empty()) return "missing FILE";
  return std::nullopt;
}

// What to play: a stretch of an archive segment, checked here so that the file source (which
// drops a request it cannot position without a word) is only asked for what it can send; or a
// plain MP3 file as it stands, delivered piece by piece.
class Stretch {
 public:
  // Empty text on success, else why the file cannot be played.
  std::string Open(const PlayArgs& args) {
    if (reader_.Open(args.file)) {
      const CFileSegment* segment = reader_.GetSegment(args.segment);
      if (segment == nullptr) return "no segment " + std::to_string(args.segment);
      const uint32_t duration = segment->GetDuration();
      if (args.offsetMs >= duration) return "the offset lies beyond the segment's end";
      const uint32_t length = args.lengthMs.value_or(duration - args.offsetMs);
      if (!reader_.OpenSegment(args.segment, args.offsetMs, length, nullptr)) {
        return "cannot position on that stretch";
      }
      entry_ = CLoggerSegmentEntry(segment, args.offsetMs, length, nullptr);
      archive_ = true;
      return {};
    }
    if (args.offsetMs != 0 || args.lengthMs || args.segment != 0) {
      return "not an archive audio file (--segment, --offset and --length need one)";
    }
    std::ifstream in(args.file, std::ios::binary);
    if (!in) return "cannot open " + args.file;
    plain_.assign(std::istreambuf_iterator<char>(in), {});
    if (plain_.empty()) return args.file + " is empty";
    return {};
  }

  bool IsArchive() const { return archive_; }
  const CLoggerSegmentEntry& Entry() const { return entry_; }

  // The next piece of a plain MP3 file; 0 at its end.
  uint32_t Read(std::vector<uint8_t>& piece) {
    const size_t n = std::min<size_t>(1100, plain_.size() - at_);
    piece.assign(plain_.begin() + static_cast<long>(at_), plain_.begin() + static_cast<long>(at_ + n));
    at_ += n;
    return static_cast<uint32_t>(n);
  }

 private:
  CKestruneFileReader reader_;
  bool archive_ = false;
  CLoggerSegmentEntry entry_;
  std::vector<uint8_t> plain_;
  size_t at_ = 0;
};

// Plays the document's part for the file source: lets the announced send start at once, puts
// the audio into the player's sink and finishes the stream at its end.
class SourceToPlayer : public IAudioSourceCallback {
 public:
  SourceToPlayer(AdapterIWrite1ToPlayer& sink, IMp3Player3& player) : sink_(sink), player_(player) {}
  void SetSource(CFileSourceThread* source) { source_ = source; }

  void ArchiveIndexBegin(int32_t, const std::string&) override {}
  void ArchiveIndexItem(std::unique_ptr<ILoggerSegment>) override {}
  void ArchiveIndexEnd() override {}
  void AudioBegin(int64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool) override {
    source_->ReleaseAudio();
  }
  void AudioError(int32_t, const std::string&) override { player_.Stop(); }
  void AudioEnd() override {
    if (g_interrupted == 0) player_.Finish();
  }
  void WriteAudio(const void* data, uint32_t size) override { (void)sink_.Write(data, size); }

 private:
  AdapterIWrite1ToPlayer& sink_;
  IMp3Player3& player_;
  CFileSourceThread* source_ = nullptr;
};

void PrintStatus(IMp3Player3& player) {
  uint16_t left = 0;
  uint16_t right = 0;
  (void)player.GetLevels(left, right);
  const uint32_t ms = player.GetPlayedTime();
  std::printf("%02u:%02u.%u level %u\n", ms / 60000, ms / 1000 % 60, ms / 100 % 10,
              static_cast<unsigned>(std::max(left, right)));
  std::fflush(stdout);
}

int RunPlay(std::span<const std::string> args) {
  PlayArgs parsed;
  if (const auto error = Parse(args, parsed)) return CliUsageError(kName, *error);
  const bool remote = !parsed.remote.server.empty();
  Stretch stretch;
  if (const std::string error = remote ? std::string() : stretch.Open(parsed); !error.empty()) {
    std::fprintf(stderr, "kestrune-cli play: %s\n", error.c_str());
    return kCliFailed;
  }
  IMp3Player3* player = CreateMp3Player();
  if (player == nullptr || !player->StartThread(kPlayerPriority)) {
    std::fprintf(stderr, "kestrune-cli play: Error: Unable to obtain player instance!\n");
    if (player != nullptr) player->Release();
    return kCliFailed;
  }
  player->SetVolume(static_cast<uint16_t>(parsed.volumePercent * 65535 / 100));
  if (!player->Start(-1)) {
    std::fprintf(stderr, "kestrune-cli play: the player cannot start\n");
    player->StopThread();
    player->Release();
    return kCliFailed;
  }
  struct sigaction action{};
  action.sa_handler = &OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  AdapterIWrite1ToPlayer sink(player);
  sink.StartCounting();
  SourceToPlayer target(sink, *player);
  CFileSourceThread* source = nullptr;
  std::optional<RemoteStretch> server;
  std::thread producer;
  bool failed = false;
  if (remote) {
    server.emplace(parsed.remote, sink, *player);
    if (!server->Start()) {
      player->Stop();
      failed = true;
    }
  } else if (stretch.IsArchive()) {
    // The archive goes the way of every local file: through the file source thread.
    source = new CFileSourceThread(&target);
    target.SetSource(source);
    if (!source->Open(parsed.file) || !source->RequestAudio(stretch.Entry())) {
      std::fprintf(stderr, "kestrune-cli play: the file source cannot start\n");
      player->Stop();
      failed = true;
    }
  } else {
    producer = std::thread([&] {
      std::vector<uint8_t> piece;
      while (g_interrupted == 0) {
        const uint32_t n = stretch.Read(piece);
        if (n == 0 || !sink.Write(piece.data(), n)) break;
      }
      // Everything written is played to its end; an interruption stops instead (below).
      if (g_interrupted == 0) player->Finish();
    });
  }

  using Clock = std::chrono::steady_clock;
  auto nextPrint = Clock::now() + std::chrono::seconds(1);
  bool interrupted = false;
  for (;;) {
    if (g_interrupted != 0) {
      if (server) server->Interrupt();
      player->Stop();
      interrupted = true;
      break;
    }
    if (!player->IsPlaying()) break;
    if (Clock::now() >= nextPrint) {
      PrintStatus(*player);
      nextPrint += std::chrono::seconds(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (source != nullptr) {
    (void)source->StopAudio();
    source->Close();
    source->Release();
  }
  if (server) {
    server->Stop();
    failed = failed || server->Failed();
  }
  if (producer.joinable()) producer.join();
  sink.StopCounting();
  player->StopThread();
  player->Release();
  if (interrupted) return kCliInterrupted;
  return failed ? kCliFailed : kCliOk;
}

const CliCommandRegistration kReg{CliCommand{
    kName,
    "FILE [--segment I] [--offset MS] [--length MS] [--volume PERCENT] | --server ADDRESS --user U "
    "--password P --archive NAME [--segment I] [--offset MS] [--length MS] [--volume PERCENT]",
    "play a stretch of an archive audio file (or a plain MP3 file), or of segment I (by its place in "
    "the index) of a server's archive, on the sound device; ADDRESS is host[:port], port 9020 by default",
    &RunPlay}};

}  // namespace
