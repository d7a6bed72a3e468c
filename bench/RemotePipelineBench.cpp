// The remote stretch end to end: the logger server simulator (a child process on loopback,
// sending as fast as the connection takes) serves a 128 kbit/s stereo segment; this process
// runs the player's side: RPC client, headless window side, RemoteAudioSource, player.
// BM_RemoteStartToFirstBuffer: from the audio request (the user's "play") and from the
// player's Start to the first PCM handed to the sound device (ALSA's file plugin, watched).
// BM_RemoteRealTime: CPU time of this process per wall time while a minute of the segment plays
// on the null device, and the allocations after the first second. The server's CPU is its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audio/AdaptClient2ToAudioSourceCallback.h"
#include "audio/AdapterIWrite1ToPlayer.h"
#include "audio/Mp3Player.h"
#include "audio/RemoteAudioSource.h"
#include "credentials/LoginDigest.h"
#include "protocol/Client2Defaults.h"
#include "protocol/HeadlessClientPump.h"

using namespace kestrune;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every call to the replaced global operator new at the end of this file increments this counter,
// from any thread. The increment is relaxed, so the counter is a count only, not a synchronisation
// point.
std::atomic<uint64_t> g_allocations{0};

// Adds user and system CPU time for the whole process, all threads included. Seconds and
// microseconds are summed separately. For example, 1 s 600000 µs user plus 0 s 500000 µs system
// gives 1 + 1.1 = 2.1 seconds.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The simulator over one archive "Bench" with a 70-second segment; stopped with the object.
class Server {
 public:
  // `rateKb`: the server's send rate in kB/s, 0 as fast as the connection takes.
  explicit Server(int rateKb) {
    // The directory name carries the process id, so two runs at once do not share archives or the
    // port file.
    dir_ = std::filesystem::temp_directory_path() / ("kestrune-remote-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "archives" / "Bench");
    const std::string mp3 = (dir_ / "archives" / "Bench" / "2026-12-01_10-00-00.mp3").string();
    const std::string make = "sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 70 pinknoise vol 0.3 2>/dev/null | "
                             "lame --quiet --cbr -b 128 -m j - '" + mp3 + "'";
    // If sox or lame fails, no child is forked. pid_ stays -1 and port_ stays 0, so Ok() is false
    // and the destructor only removes the directory.
    if (std::system(make.c_str()) != 0) return;
    std::ofstream(dir_ / "users.txt") << "bench:bench\n";
    const std::string portFile = (dir_ / "port").string();
    pid_ = fork();
    // In the child, stdin, stdout and stderr go to /dev/null before exec. If exec fails,
    // _exit(127) leaves without running the parent's destructors or atexit handlers.
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string archives = (dir_ / "archives").string();
      const std::string users = (dir_ / "users.txt").string();
      const std::string rate = std::to_string(rateKb);
      execl(KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim", "kestrune-logger-sim", "--listen", "127.0.0.1:0",
            "--port-file", portFile.c_str(), "--archives", archives.c_str(), "--users", users.c_str(),
            "--audio-rate", rate.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Polls the port file every 50 ms, up to 200 times (about 10 s). While the file is missing or
    // empty, extraction fails and leaves port_ at 0, so the loop keeps going.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
      std::this_thread::sleep_for(50ms);
      std::ifstream in(portFile);
      in >> port_;
    }
  }
  // Sends SIGTERM and polls without blocking for up to 100 × 50 ms = 5 s. It then sends SIGKILL
  // and reaps once.
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, WNOHANG);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool Ok() const { return port_ != 0; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The document's part, reduced to what the measurement needs: waits for named events.
class Events {
 public:
  // The event is appended under the lock, and waiters are notified after the lock is released. The
  // list is never cleared, so it grows across rounds.
  void Add(const std::string& e) {
    {
      std::lock_guard hold(lock_);
      seen_.push_back(e);
    }
    changed_.notify_all();
  }
  // Returns true once `e` has been added at least `count` times, or false after 30 s. Because
  // events accumulate, a repeated wait for the same name must pass a rising count.
  bool WaitFor(const std::string& e, size_t count = 1) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, 30s, [&] { return std::count(seen_.begin(), seen_.end(), e) >= long(count); });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

// Gathers the index segments and drives audio arrival. On AudioBegin it runs onBegin to start the
// player, installs the adapter as the dispatcher's audio sink, and only then releases the source.
// WriteAudio forwards each piece to sink.
class AudioSide : public IAudioSourceCallback {
 public:
  AudioSide(Events& events, ClientDispatcher& dispatcher, IWrite1& adapter, RemoteAudioSource& source)
      : e_(events), dispatcher_(dispatcher), adapter_(adapter), source_(source) {}
  void ArchiveIndexBegin(int32_t, const std::string&) override {}
  // Owns the index segments. Client::Request always plays segments[0].
  void ArchiveIndexItem(std::unique_ptr<ILoggerSegment> segment) override { segments.push_back(std::move(segment)); }
  void ArchiveIndexEnd() override { e_.Add("IndexEnd"); }
  void AudioBegin(int64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool) override {
    // As the document does: the receiving side first, then the gate.
    if (player != nullptr && onBegin) onBegin();
    dispatcher_.SetAudioSink(&adapter_);
    source_.ReleaseAudio();
    e_.Add("AudioBegin");
  }
  void AudioError(int32_t, const std::string&) override { e_.Add("AudioError"); }
  void AudioEnd() override {
    // Finish is called before AudioEnd is recorded, so a waiter on AudioEnd sees the player
    // already told the stream is over.
    if (player != nullptr) player->Finish();
    e_.Add("AudioEnd");
  }
  void WriteAudio(const void* data, uint32_t size) override {
    // A null sink drops the data, and the result of Write is discarded.
    if (sink != nullptr) (void)sink->Write(data, size);
  }

  std::vector<std::unique_ptr<ILoggerSegment>> segments;
  IMp3Player3* player = nullptr;
  IWrite1* sink = nullptr;
  std::function<void()> onBegin;

 private:
  Events& e_;
  ClientDispatcher& dispatcher_;
  IWrite1& adapter_;
  RemoteAudioSource& source_;
};

// Turns connect, login and attach replies into named events. A ConnectResult code of 0 becomes
// "LoggedIn" and any other code "Refused". New index items are deleted on arrival.
class Conversation : public Client2Defaults {
 public:
  explicit Conversation(Events& events) : e_(events) {}
  bool ArchiveIndexNewItem(ILoggerSegment* s) override {
    delete s;
    return true;
  }
  bool AttachToArchiveResult(uint32_t, const char*) override { return Add("Attached"); }
  bool ConnectResult(uint32_t code, const char*) override { return Add(code == 0 ? "LoggedIn" : "Refused"); }
  bool OnConnect() override { return Add("Connected"); }

 private:
  bool Add(const char* e) {
    e_.Add(e);
    return true;
  }
  Events& e_;
};

// The client side, logged in and attached, with the index of the day read.
struct Client {
  explicit Client(int rateKb) : server(rateKb) {
    // The && chain stops at the first failed call or 30-second wait, leaving ok false. The index
    // runs from 0 to now, and at least one segment must have arrived.
    ok = pump.Start(dispatcher) && source.Open(server.Address()) && events.WaitFor("Connected") &&
         source.Login("bench", MakeLoginDigest("bench", "bench")) && events.WaitFor("LoggedIn") &&
         source.AttachToArchive("Bench") && events.WaitFor("Attached") &&
         source.RequestIndex(0, static_cast<int64_t>(std::time(nullptr)), 0, 0, 0) && events.WaitFor("IndexEnd") &&
         !audio.segments.empty();
  }
  // The source is closed and the dispatcher's sink cleared before the pump stops, so no audio is
  // handed to the adapter during teardown.
  ~Client() {
    source.Close();
    dispatcher.SetAudioSink(nullptr);
    pump.Stop();
  }
  // Valid only when ok, since it reads segments[0]. offsetMs and lengthMs pick the slice of that
  // segment.
  bool Request(uint32_t offsetMs, uint32_t lengthMs) {
    return source.RequestAudio(CLoggerSegmentEntry(audio.segments[0].get(), offsetMs, lengthMs, nullptr));
  }

  // Members are built in declaration order, so the server is running before the client uses its
  // address. audio only stores a reference to adapter, which is declared after it.
  Server server;
  Events events;
  ClientDispatcher dispatcher;
  KestruneRPCCli client{dispatcher};
  RemoteAudioSource source{client};
  AudioSide audio{events, dispatcher, adapter, source};
  Conversation conversation{events};
  AdaptClient2ToAudioSourceCallback adapter{audio, &conversation};
  HeadlessClientPump pump{adapter};
  bool ok = false;
};

void BM_RemoteStartToFirstBuffer(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrune-remote-alsa-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "alsa");
  const auto capture = dir / "played.raw";
  // The default PCM becomes a file plugin over the null device, writing raw samples to played.raw.
  // The first buffer counts as heard when that file is non-empty.
  std::ofstream(dir / "alsa" / "asoundrc") << "pcm.!default { type file slave.pcm \"null\" file \""
                                           << capture.string() << "\" format \"raw\" }\n";
  // Set before the player is created.
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("KESTRUNE_SOUND", "alsa:default", 1);
  Client c(static_cast<int>(state.range(0)));
  IMp3Player3* player = CreateMp3Player();
  if (!c.ok || player == nullptr || !player->StartThread(15)) {
    state.SkipWithError("no server, client or player");
    return;
  }
  AdapterIWrite1ToPlayer sink(player);
  c.audio.sink = &sink;
  c.audio.player = player;
  Clock::time_point started;
  // Runs from AudioSide::AudioBegin on the callback's thread. started is written there and read by
  // the loop after the capture appears.
  c.audio.onBegin = [&] {
    started = Clock::now();
    (void)player->Start(-1);
  };
  double fromRequest = 0;
  double fromStart = 0;
  double worst = 0;
  size_t round = 0;
  for (auto _ : state) {
    std::filesystem::remove(capture);
    const auto requested = Clock::now();
    // Each round plays 3 s at offset round × 5000 ms. The five iterations request 0, 5, 10, 15 and
    // 20 s, all within the 70-s segment.
    if (!c.Request(static_cast<uint32_t>(round * 5000), 3000)) {
      state.SkipWithError("request failed");
      break;
    }
    ++round;
    std::error_code ignored;
    const auto limit = requested + 10s;
    // Polls every 0.5 ms for up to 10 s. On timeout, heard is about the limit, so roughly 10000 ms
    // is still added to the totals.
    while ((!std::filesystem::exists(capture, ignored) || std::filesystem::file_size(capture, ignored) == 0) &&
           Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto heard = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(heard - requested).count();
    fromRequest += ms;
    fromStart += std::chrono::duration<double, std::milli>(heard - started).count();
    worst = std::max(worst, ms);
    (void)c.events.WaitFor("AudioEnd", round);
    for (int i = 0; i < 1000 && player->IsPlaying(); ++i) std::this_thread::sleep_for(10ms);
  }
  // Totals are divided by the iteration count here. These counters carry no flags, so no further
  // division is applied.
  const auto n = static_cast<double>(state.iterations());
  state.counters["request_to_first_buffer_ms"] = fromRequest / n;
  state.counters["start_to_first_buffer_ms"] = fromStart / n;
  state.counters["worst_request_ms"] = worst;
  // The player is detached from the callbacks before it is stopped and released, so a late
  // AudioBegin or AudioEnd does not touch it.
  c.audio.player = nullptr;
  c.audio.sink = nullptr;
  player->StopThread();
  player->Release();
  std::filesystem::remove_all(dir);
}
// Argument: the server's send rate in kB/s (0: as fast as loopback takes; 16: the stream's own
// rate, a server that sends in real time).
BENCHMARK(BM_RemoteStartToFirstBuffer)->Arg(0)->Arg(16)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Plays state.range(0) × 1000 ms (60000 ms for Arg 60) on the null device.
void BM_RemoteRealTime(benchmark::State& state) {
  setenv("KESTRUNE_SOUND", "null", 1);
  Client c(0);
  IMp3Player3* player = CreateMp3Player();
  if (!c.ok || player == nullptr || !player->StartThread(15)) {
    state.SkipWithError("no server, client or player");
    return;
  }
  AdapterIWrite1ToPlayer sink(player);
  c.audio.sink = &sink;
  c.audio.player = player;
  c.audio.onBegin = [&] { (void)player->Start(-1); };
  for (auto _ : state) {
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    uint64_t allocationsAfterWarmUp = g_allocations.load();
    if (!c.Request(0, static_cast<uint32_t>(state.range(0) * 1000))) {
      state.SkipWithError("request failed");
      break;
    }
    if (!c.events.WaitFor("AudioBegin")) {
      state.SkipWithError("no audio");
      break;
    }
    while (player->IsPlaying()) {
      // Resampled only while under 1 s from start. The later difference therefore counts
      // allocations after the last sample taken in that first second.
      if (Clock::now() - start < 1s) allocationsAfterWarmUp = g_allocations.load();
      std::this_thread::sleep_for(50ms);
      // Caps the wait at range + 30 s, that is 90 s for Arg 60.
      if (Clock::now() - start > std::chrono::seconds(state.range(0) + 30)) break;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // For example, 3 CPU seconds over 60 s of wall time gives 5.
    state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpuStart) / wall;
    state.counters["steady_allocations"] = static_cast<double>(g_allocations.load() - allocationsAfterWarmUp);
    state.counters["played_s"] = wall;
  }
  c.audio.player = nullptr;
  c.audio.sink = nullptr;
  player->StopThread();
  player->Release();
}
BENCHMARK(BM_RemoteRealTime)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// Counting replacement of the global allocator; the compiler cannot see that new and delete
// below pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // A size of 0 becomes 1, so every call asks malloc for a real block. A null result from malloc
  // throws bad_alloc.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form ignores the size and frees like the unsized one.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
