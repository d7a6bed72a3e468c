// Runs the built kestrune-cli play: a stretch of an archive audio file captured through ALSA's
// file plugin must be exactly our decoder's output for the stretch (after the fade-in), the
// status lines on the null device, Ctrl+C, a file far larger than memory, and the refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "audio/Mp3Decoder3.h"
#include "tests/audio/AlsaCapture.h"
#include "tests/audio/DecoderTestUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace audiotest;

namespace {

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = mp3fixture::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// The largest resident size the process has had, in kB (VmHWM); 0 when unknown.
unsigned long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  }
  return 0;
}

class StretchReader : public IMp3Reader {
 public:
  explicit StretchReader(CKestruneFileReader& reader) : reader_(reader) {}
  uint32_t Read(void* buffer, uint32_t size) override { return reader_.Read(buffer, size); }

 private:
  CKestruneFileReader& reader_;
};

class CliPlayTest : public testing::Test {
 protected:
  void SetUp() override {
    (void)AlsaCapture::Instance();
    dir_ = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/cli-play-" + std::to_string(getpid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  CliRun Run(const std::string& sound, const std::vector<std::string>& args) const {
    // Bounded, so that a play that never ends fails its test instead of stalling the run.
    std::string command =
        "KESTRUNE_SOUND=" + Quote(sound) + " timeout -s KILL 60 " + Quote(KESTRUNE_BINARY_DIR "/tools/kestrune-cli");
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >" + Quote(Path("out")) + " 2>" + Quote(Path("err")) + " </dev/null";
    const int status = std::system(command.c_str());
    CliRun run;
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = Text(Path("out"));
    run.err = Text(Path("err"));
    return run;
  }

  // An archive with one 3-second 44.1 kHz stereo segment.
  std::string MakeArchive() const {
    const std::string mp3 = mp3fixture::Make("cli_play_44k", 44100, 2, 3.0, "--cbr -b 128 -m j");
    const std::string ap3 = Path("clip.ap3");
    const CliRun pack = Run("null", {"ap3", "pack", ap3, "--segment", mp3, "--start",
                                     "2012.07.18-14:05:09-S"});
    return pack.exitCode == 0 ? ap3 : std::string();
  }

  std::string dir_;
};

// What `reader` delivers from where it was positioned.
std::vector<uint8_t> ReadStretch(CKestruneFileReader& reader) {
  std::vector<uint8_t> bytes(1 << 22);
  bytes.resize(reader.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}

TEST_F(CliPlayTest, PlaysAStretchOfAnArchiveToItsLastSample) {
  const std::string ap3 = MakeArchive();
  ASSERT_FALSE(ap3.empty());
  const CliRun run = Run("alsa:default", {"play", ap3, "--offset", "1000", "--length", "1200"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // Our decoder's output for the bytes the reader delivers for that stretch.
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(ap3));
  ASSERT_TRUE(reader.OpenSegment(0, 1000, 1200, nullptr));
  const std::vector<int16_t> reference = decodertest::DecodeStream(ReadStretch(reader));
  ASSERT_GT(reference.size(), 44100U * 2);  // at least a second of sound
  EXPECT_TRUE(HeardAsDecoded(AlsaCapture::Instance().SamplesOf(44100, 2), reference, 44100));
}

TEST_F(CliPlayTest, PlaysAWholeSegmentToItsLastFrame) {
  // lame pads 44.1 kHz frames to 417 or 418 bytes; the last frame must be heard too, with or
  // without an offset.
  const std::string ap3 = MakeArchive();
  ASSERT_FALSE(ap3.empty());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"play", ap3}, std::vector<std::string>{"play", ap3, "--offset", "1500"}}) {
    const CliRun run = Run("alsa:default", args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Every byte of the segment from the offset's frame group on.
    CKestruneFileReader reader;
    ASSERT_TRUE(reader.Open(ap3));
    ASSERT_TRUE(reader.OpenSegmentData(0));
    const std::vector<uint8_t> data = ReadStretch(reader);
    const auto skip = long(args.size() == 2 ? 0 : reader.GetSegment(0)->GetFormat().GetBytesForMs(1500, false));
    const std::vector<int16_t> reference = decodertest::DecodeStream(std::vector<uint8_t>(data.begin() + skip, data.end()));
    EXPECT_TRUE(HeardAsDecoded(AlsaCapture::Instance().SamplesOf(44100, 2), reference, 44100)) << args.size();
  }
}

TEST_F(CliPlayTest, PlaysFasterWithEverySecondOfTheStretchHeard) {
  const std::string ap3 = MakeArchive();
  ASSERT_FALSE(ap3.empty());
  const CliRun run = Run("alsa:default", {"play", ap3, "--speed", "1.5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(ap3));
  ASSERT_TRUE(reader.OpenSegmentData(0));
  const std::vector<int16_t> decoded = decodertest::DecodeStream(ReadStretch(reader));
  const std::vector<int16_t> played = AlsaCapture::Instance().SamplesOf(44100, 2);
  EXPECT_NEAR(double(played.size()) / double(decoded.size()), 1 / 1.5, 0.01);
}

TEST_F(CliPlayTest, PrintsTimeAndLevelOnceASecondOnTheNullDevice) {
  const std::string mp3 = mp3fixture::Make("cli_play_22k", 22050, 1, 1.6, "--cbr -b 32 -m m");
  const CliRun run = Run("null", {"play", mp3, "--volume", "40"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d:\d\d\.\d level \d+)"))) << line;
    ++count;
  }
  EXPECT_GE(count, 1);
}

// Exit code 130 once the child, which handles Ctrl+C, has been sent SIGINT.
void ExpectInterruptedExit(testsupport::ChildProcess& child) {
  ASSERT_TRUE(child.Signal(SIGINT));
  const auto status = child.WaitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << "play did not stop on SIGINT";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 130);
}

TEST_F(CliPlayTest, CtrlCStopsAtOnce) {
  const std::string mp3 = mp3fixture::Make("cli_play_44k", 44100, 2, 3.0, "--cbr -b 128 -m j");
  testsupport::ChildProcess child({KESTRUNE_BINARY_DIR "/tools/kestrune-cli", "play", mp3}, {"KESTRUNE_SOUND=null"});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(testsupport::WaitUntilCatching(child.Pid(), SIGINT));
  ExpectInterruptedExit(child);
}

TEST_F(CliPlayTest, AFileFarLargerThanMemoryIsStreamed) {
  // Two gigabytes, a sparse file: the MP3 at its start, zeros after it. Played at once, with
  // never more than a little of it in memory.
  const std::string mp3 = mp3fixture::Make("cli_play_44k", 44100, 2, 3.0, "--cbr -b 128 -m j");
  const std::string big = Path("big.mp3");
  std::filesystem::copy_file(mp3, big);
  std::filesystem::resize_file(big, 2ULL << 30);
  testsupport::ChildProcess child({KESTRUNE_BINARY_DIR "/tools/kestrune-cli", "play", big}, {"KESTRUNE_SOUND=null"});
  ASSERT_TRUE(child.Started());
  const auto line = child.WaitForLine(" level ");
  const unsigned long peakKb = PeakResidentKb(child.Pid());
  ExpectInterruptedExit(child);
  ASSERT_TRUE(line.has_value()) << child.Output();
  EXPECT_TRUE(std::regex_match(*line, std::regex(R"(\d\d:\d\d\.\d level \d+)"))) << *line;
  EXPECT_GT(peakKb, 0UL);
  EXPECT_LT(peakKb, 512UL * 1024);
}

struct RefusalCase {
  std::vector<std::string> args;
  int exitCode;
  std::string message;
};

TEST_F(CliPlayTest, RefusesWhatItCannotPlay) {
  const std::string ap3 = MakeArchive();
  ASSERT_FALSE(ap3.empty());
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(ap3));
  const uint32_t durationMs = reader.GetSegment(0)->GetDuration();
  // A segment of three 8 kHz frames, shorter than the file source can position on.
  const std::string three = mp3fixture::Make("cli_play_8k_three_frames", 8000, 1, 0.01, "--cbr -b 16 -m m");
  const std::string shortAp3 = Path("short.ap3");
  ASSERT_EQ(Run("null", {"ap3", "pack", shortAp3, "--segment", three, "--start", "2012.07.18-14:05:09-S"}).exitCode, 0);
  const std::string empty = Path("empty.mp3");
  mp3fixture::WriteAll(empty, {});
  const std::string junk = Path("junk.mp3");
  mp3fixture::WriteAll(junk, std::vector<uint8_t>(5000, 0x5A));
  const std::string fifo = Path("fifo.mp3");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const RefusalCase cases[] = {
      {{"play"}, 2, "missing FILE"},
      {{"play", ap3, "--offset"}, 2, "--offset needs a value"},
      {{"play", ap3, "--volume", "101"}, 2, "--volume"},
      {{"play", ap3, "--speed", "2.5"}, 2, "--speed is a factor from 0.5 to 2.0"},
      {{"play", ap3, "--speed", "fast"}, 2, "--speed is a factor from 0.5 to 2.0"},
      {{"play", Path("missing.ap3")}, 1, "cannot open"},
      {{"play", empty}, 1, "is empty"},
      {{"play", junk}, 1, "no MPEG audio found"},
      {{"play", fifo}, 1, "not a regular file"},
      {{"play", "/dev/zero"}, 1, "not a regular file"},
      {{"play", ap3, "--segment", "1"}, 1, "no segment 1"},
      {{"play", ap3, "--offset", "9000"}, 1, "beyond the segment's end"},
      {{"play", ap3, "--offset", std::to_string(durationMs - 30)}, 1, "The stretch is too short to be played (7)"},
      {{"play", ap3, "--offset", "500", "--length", "40"}, 1, "The stretch is too short to be played (7)"},
      {{"play", shortAp3}, 1, "The stretch is too short to be played (7)"},
  };
  for (const RefusalCase& c : cases) {
    const CliRun run = Run("null", c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
