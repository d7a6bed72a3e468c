// Runs the built kestrune-cli play: a stretch of an archive audio file captured through ALSA's
// file plugin must be exactly our decoder's output for the stretch (after the fade-in), the
// status lines on the null device, Ctrl+C, and the refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/Mp3Decoder3.h"
#include "cuelist/archivefile/CKestruneFileReader.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/audio/AlsaCapture.h"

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
    std::string command = "KESTRUNE_SOUND=" + Quote(sound) + " " +
                          Quote(KESTRUNE_BINARY_DIR "/tools/kestrune-cli");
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

TEST_F(CliPlayTest, PlaysAStretchOfAnArchiveToItsLastSample) {
  const std::string ap3 = MakeArchive();
  ASSERT_FALSE(ap3.empty());
  const CliRun run = Run("alsa:default", {"play", ap3, "--offset", "1000", "--length", "1200"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // Our decoder's output for the bytes the reader delivers for that stretch.
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(ap3));
  ASSERT_TRUE(reader.OpenSegment(0, 1000, 1200, nullptr));
  StretchReader source(reader);
  Mp3Decoder3 decoder;
  ASSERT_TRUE(decoder.Open(&source));
  std::vector<int16_t> reference;
  std::vector<int16_t> pcm(4608);
  uint32_t format = 0;
  while (const uint32_t n = decoder.Read(pcm.data(), 9216, format)) {
    reference.insert(reference.end(), pcm.begin(), pcm.begin() + n / 2);
  }
  ASSERT_GT(reference.size(), 44100U * 2);  // at least a second of sound

  const auto played = AlsaCapture::Instance().Samples();
  ASSERT_EQ(played.size(), reference.size());
  const size_t faded = 44100 / 50;
  EXPECT_TRUE(std::equal(played.begin() + faded, played.end(), reference.begin() + faded));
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

TEST_F(CliPlayTest, CtrlCStopsAtOnce) {
  const std::string mp3 = mp3fixture::Make("cli_play_44k", 44100, 2, 3.0, "--cbr -b 128 -m j");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("KESTRUNE_SOUND", "null", 1);
    execl(KESTRUNE_BINARY_DIR "/tools/kestrune-cli", "kestrune-cli", "play", mp3.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
}

struct RefusalCase {
  std::vector<std::string> args;
  int exitCode;
  std::string message;
};

TEST_F(CliPlayTest, RefusesWhatItCannotPlay) {
  const std::string ap3 = MakeArchive();
  ASSERT_FALSE(ap3.empty());
  std::filesystem::path empty = Path("empty.mp3");
  mp3fixture::WriteAll(empty, {});
  const RefusalCase cases[] = {
      {{"play"}, 2, "missing FILE"},
      {{"play", ap3, "--offset"}, 2, "--offset needs a value"},
      {{"play", ap3, "--volume", "101"}, 2, "--volume"},
      {{"play", ap3, "--speed", "2"}, 2, "unknown argument '--speed'"},
      {{"play", Path("missing.ap3")}, 1, "cannot open"},
      {{"play", empty}, 1, "is empty"},
      {{"play", ap3, "--segment", "1"}, 1, "no segment 1"},
      {{"play", ap3, "--offset", "9000"}, 1, "beyond the segment's end"},
  };
  for (const RefusalCase& c : cases) {
    const CliRun run = Run("null", c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
