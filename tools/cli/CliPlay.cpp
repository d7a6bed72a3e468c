// kestrune-cli play: plays a stretch of an archive audio file (or a whole plain MP3 file), or
// of a segment of a logger server's archive, through the player's whole pipeline: block pipe,
// decoder, sound device, at the speed asked for (the pitch kept). Once a second it
// prints the played time (the recording's time, whatever the speed) and the level ("00:12.0 level 21544"); it exits
// when the stretch has been heard to its end. Ctrl+C stops at once. The sound device is ALSA's "default", the null
// device where there is none, or what KESTRUNE_SOUND chooses ("null", "alsa:NAME").
// Exit 0 when played to the end, 1 when the file cannot be played (not a regular file, no MPEG
// audio, a stretch the file source cannot serve: its reason "TEXT (CODE)"), 2 on a usage
// error, 130 when interrupted.
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/AdapterIWrite1ToPlayer.h"
#include "audio/Mp3Player.h"
#include "audio/PlaybackShaper.h"
#include "foundation/CWin32Task.h"
#include "foundation/Result.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliPlayFile.h"
#include "tools/cli/CliPlayRemote.h"

namespace kestrune {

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

// "1.5" as 150 percent, within the player's speeds.
std::optional<int> ParseSpeed(const std::string& text) {
  double factor = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), factor);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const auto percent = static_cast<int>(std::lround(factor * 100));
  if (percent < kMinSpeedPercent || percent > kMaxSpeedPercent) return std::nullopt;
  return percent;
}

struct PlayArgs {
  std::string file;
  int segment = 0;
  uint32_t offsetMs = 0;
  std::optional<uint32_t> lengthMs;
  uint32_t volumePercent = 100;
  int speedPercent = 100;
  RemoteStretchRequest remote;  // a server stretch when remote.server is set
};

// Fills `out`; returns a usage message on failure.
Result<> Parse(std::span<const std::string> args, PlayArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      if (!out.file.empty()) return Failure{"more than one FILE"};
      out.file = a;
      continue;
    }
    if (i + 1 >= args.size()) return Failure{a + " needs a value"};
    if (a == "--server" || a == "--user" || a == "--password" || a == "--archive") {
      std::string& field = a == "--server" ? out.remote.server
                           : a == "--user" ? out.remote.user
                           : a == "--password" ? out.remote.password
                                               : out.remote.archive;
      field = args[++i];
      continue;
    }
    if (a == "--speed") {
      const auto speed = ParseSpeed(args[++i]);
      if (!speed) return Failure{"--speed is a factor from 0.5 to 2.0 (1.5 plays one and a half times as fast)"};
      out.speedPercent = *speed;
      continue;
    }
    const auto value = ParseNumber(args[++i]);
    if (!value) return Failure{a + " needs a number"};
    if (a == "--segment") {
      out.segment = static_cast<int>(*value);
    } else if (a == "--offset") {
      out.offsetMs = *value;
    } else if (a == "--length") {
      out.lengthMs = *value;
    } else if (a == "--volume") {
      if (*value > 100) return Failure{"--volume is a percentage from 0 to 100"};
      out.volumePercent = *value;
    } else {
      return Failure{"unknown argument '" + a + "'"};
    }
  }
  if (!out.remote.server.empty()) {
    if (!out.file.empty()) return Failure{"FILE and --server exclude each other"};
    if (out.remote.user.empty() || out.remote.archive.empty()) return Failure{"--server needs --user and --archive"};
    out.remote.segment = out.segment;
    out.remote.offsetMs = out.offsetMs;
    out.remote.lengthMs = out.lengthMs;
    return {};
  }
  if (!out.remote.user.empty() || !out.remote.password.empty() || !out.remote.archive.empty()) {
    return Failure{"--user, --password and --archive need --server"};
  }
  if (out.file.empty()) return Failure{"missing FILE"};
  return {};
}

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
  if (const Result<> read = Parse(args, parsed); !read) return CliUsageError(kName, read.Reason());
  // From here on Ctrl+C ends the command through its own path (exit 130).
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  const bool remote = !parsed.remote.server.empty();
  const FileStretchRequest fileRequest{parsed.file, parsed.segment, parsed.offsetMs, parsed.lengthMs};
  IMp3Player3* player = CreateMp3Player();
  if (player == nullptr || !player->StartThread(kPlayerPriority)) {
    std::fprintf(stderr, "kestrune-cli play: Error: Unable to obtain player instance!\n");
    if (player != nullptr) player->Release();
    return kCliFailed;
  }
  AdapterIWrite1ToPlayer sink(player);
  std::optional<FileStretch> local;
  if (!remote) {
    local.emplace(fileRequest, sink, *player);
    if (const Result<> opened = local->Open(); !opened) {
      std::fprintf(stderr, "kestrune-cli play: %s\n", opened.Reason().c_str());
      local.reset();
      player->StopThread();
      player->Release();
      return kCliFailed;
    }
  }
  player->SetVolume(static_cast<uint16_t>(parsed.volumePercent * 65535 / 100));
  player->SetSpeed(parsed.speedPercent);
  if (!player->Start(-1)) {
    std::fprintf(stderr, "kestrune-cli play: the player cannot start\n");
    local.reset();
    player->StopThread();
    player->Release();
    return kCliFailed;
  }

  sink.StartCounting();
  std::optional<RemoteStretch> server;
  bool failed = false;
  if (remote) {
    server.emplace(parsed.remote, sink, *player);
    failed = !server->Start();
  } else {
    failed = !local->Start();
  }
  if (failed) player->Stop();

  using Clock = std::chrono::steady_clock;
  auto nextPrint = Clock::now() + std::chrono::seconds(1);
  bool interrupted = false;
  for (;;) {
    if (g_interrupted != 0) {
      if (server) server->Interrupt();
      if (local) local->Interrupt();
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
  if (local) {
    local->Stop();
    failed = failed || local->Failed();
  }
  if (server) {
    server->Stop();
    failed = failed || server->Failed();
  }
  sink.StopCounting();
  player->StopThread();
  player->Release();
  if (interrupted) return kCliInterrupted;
  return failed ? kCliFailed : kCliOk;
}

const CliCommandRegistration kReg{CliCommand{
    kName,
    "FILE [--segment I] [--offset MS] [--length MS] [--volume PERCENT] [--speed X] | --server ADDRESS --user U "
    "--password P --archive NAME [--segment I] [--offset MS] [--length MS] [--volume PERCENT] [--speed X]",
    "play a stretch of an archive audio file (or a plain MP3 file), or of segment I (by its place in "
    "the index) of a server's archive, on the sound device; ADDRESS is host[:port], port 9020 by default; "
    "--speed X (0.5 to 2.0) plays faster or slower with the pitch kept, the printed time counting the recording's",
    &RunPlay}};

}  // namespace

}  // namespace kestrune
