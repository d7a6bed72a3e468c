// The whole playback pipeline in real time: 128 kbit/s stereo MP3 written in the server's
// 1100-byte pieces into Mp3Player (block pipe, decode thread, AudioPlayer3, sound device), on
// the null sound device unless KESTRUNE_SOUND says otherwise. Reports the CPU time of the
// process per wall time while playing, the time from Start to the first sound heard, and the
// allocations made after the first second. Arguments: seconds of sound, paced delivery. The fixture is made once with sox and lame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "audio/Mp3Player.h"

using namespace kestrune;

namespace {

std::atomic<uint64_t> g_allocations{0};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<uint8_t> Fixture(int seconds) {
  const std::string dir = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/mp3";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/bench_128k_stereo_" + std::to_string(seconds) + "s.mp3";
  if (!std::filesystem::exists(path)) {
    const std::string command =
        "sox -q -n -r 44100 -c 2 -b 16 -t wav - synth " + std::to_string(seconds) +
        " pinknoise vol 0.3 2>/dev/null | lame --quiet --cbr -b 128 -m j - '" + path + ".tmp' && mv '" +
        path + ".tmp' '" + path + "'";
    if (std::system(command.c_str()) != 0) return {};
  }
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BM_PipelineRealTime(benchmark::State& state) {
  if (std::getenv("KESTRUNE_SOUND") == nullptr) setenv("KESTRUNE_SOUND", "null", 1);
  const auto mp3 = Fixture(static_cast<int>(state.range(0)));
  if (mp3.empty()) {
    state.SkipWithError("sox or lame missing");
    return;
  }
  for (auto _ : state) {
    IMp3Player3* player = CreateMp3Player();
    if (player == nullptr || !player->StartThread(15)) {
      state.SkipWithError("no player");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    std::atomic<uint64_t> allocationsAfterWarmUp{0};
    if (!player->Start(-1)) {
      state.SkipWithError("player did not start");
      return;
    }
    const bool paced = state.range(1) != 0;
    std::thread producer([&] {
      // Paced: the pieces arrive at the stream's own rate (16000 bytes/s), as from a server
      // that sends in real time; otherwise as fast as the pipe takes them.
      const auto begin = std::chrono::steady_clock::now();
      for (size_t at = 0; at < mp3.size(); at += 1100) {
        if (paced) std::this_thread::sleep_until(begin + std::chrono::microseconds(at * 1000000 / 16000));
        const auto n = static_cast<uint32_t>(std::min<size_t>(1100, mp3.size() - at));
        if (!player->Write(mp3.data() + at, n)) return;
      }
      player->Finish();
    });
    double firstHeardMs = -1;
    while (player->IsPlaying()) {
      const auto now = std::chrono::steady_clock::now();
      if (firstHeardMs < 0 && player->GetPlayedTime() > 0) {
        firstHeardMs = std::chrono::duration<double, std::milli>(now - start).count();
      }
      if (now - start < std::chrono::seconds(1)) allocationsAfterWarmUp = g_allocations.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(firstHeardMs < 0 ? 1 : 50));
    }
    producer.join();
    const uint64_t steadyAllocations = g_allocations.load() - allocationsAfterWarmUp.load();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpuStart) / wall;
    state.counters["first_heard_ms"] = firstHeardMs;
    state.counters["steady_allocations"] = static_cast<double>(steadyAllocations);
    state.counters["played_s"] = wall;
    player->StopThread();
    player->Release();
  }
}
BENCHMARK(BM_PipelineRealTime)->Args({60, 0})->Args({5, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Start to the first PCM handed to the sound device, with the pieces arriving in real time:
// ALSA's "default" is pointed at the file plugin and the capture file is watched for its first
// bytes.
void BM_StartToFirstBuffer(benchmark::State& state) {
  const auto mp3 = Fixture(5);
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kestrune-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "alsa");
  const auto capture = dir / "played.raw";
  std::ofstream(dir / "alsa" / "asoundrc")
      << "pcm.!default { type file slave.pcm \"null\" file \"" << capture.string()
      << "\" format \"raw\" }\n";
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("KESTRUNE_SOUND", "alsa:default", 1);
  IMp3Player3* player = CreateMp3Player();
  if (player == nullptr || !player->StartThread(15)) {
    state.SkipWithError("no player");
    return;
  }
  double total = 0;
  double worst = 0;
  for (auto _ : state) {
    std::filesystem::remove(capture);
    std::atomic<bool> stop{false};
    const auto start = std::chrono::steady_clock::now();
    if (!player->Start(-1)) {
      state.SkipWithError("player did not start");
      break;
    }
    std::thread producer([&] {
      for (size_t at = 0; at < mp3.size() && !stop; at += 1100) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(at * 1000000 / 16000));
        const auto n = static_cast<uint32_t>(std::min<size_t>(1100, mp3.size() - at));
        if (!player->Write(mp3.data() + at, n)) return;
      }
    });
    std::error_code ignored;
    while (!std::filesystem::exists(capture, ignored) || std::filesystem::file_size(capture, ignored) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total += ms;
    worst = std::max(worst, ms);
    stop = true;
    player->Stop();
    producer.join();
  }
  state.counters["first_buffer_ms"] = total / static_cast<double>(state.iterations());
  state.counters["worst_ms"] = worst;
  player->StopThread();
  player->Release();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartToFirstBuffer)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Counting replacement of the global allocator; the compiler cannot see that new and delete
// below pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
