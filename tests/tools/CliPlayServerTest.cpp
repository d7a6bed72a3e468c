// Runs the built kestrune-cli play --server against the logger server simulator on loopback:
// the stretch ALSA's file plugin received must be our decoder's output of exactly the bytes
// the server sent (after the fade-in); the status lines on the null device; Ctrl+C in the
// middle of a transfer; and the refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SimTestSupport.h"
#include "audio/DecodePlayThread.h"
#include "audio/Mp3Decoder3.h"
#include "tests/audio/AlsaCapture.h"
#include "tests/audio/DecoderTestUtil.h"
#include "tests/protocol/LoopbackLoggerServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Wait.h"

using namespace kestrune;

using namespace audiotest;

namespace {

using namespace std::chrono_literals;

class CliPlayServerTest : public testing::Test {
 protected:
  void SetUp() override {
    (void)AlsaCapture::Instance();
    mp3_ = mp3fixture::Make("cli-play-server-44k", 44100, 2, 6.0, "--cbr -b 128");
    ASSERT_FALSE(mp3_.empty()) << "sox or lame failed";
    std::filesystem::create_directories(scratch_.Path("archives/Studio"));
    // The same mp3 is copied twice. Served() sorts first as segment 0, and the "_skim" copy is
    // segment 1. With two segments, segment 2 is refused in RefusesWhatItCannotPlay.
    std::filesystem::copy_file(mp3_, Served());
    std::filesystem::copy_file(mp3_, scratch_.Path("archives/Studio/2026-12-01_11-00-00_skim.mp3"));
    scratch_.Write("users.txt", "operator:secret\n");
    StartSimulator({});
  }

  void StartSimulator(std::vector<std::string> extra) {
    // The old simulator is dropped before the new one starts. The Ctrl+C test restarts it with its
    // own options.
    sim_.reset();
    std::vector<std::string> args = {"--archives", scratch_.Path("archives"), "--users", scratch_.Path("users.txt")};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<simtest::SimProcess>(scratch_.Path(""), args);
    ASSERT_NE(sim_->Port(), 0);
  }

  // Only the server address is given here; callers add the credentials, archive and stretch.
  std::vector<std::string> Play(std::vector<std::string> extra) const {
    std::vector<std::string> argv = {testsupport::KestruneCli(), "play", "--server",
                                     "127.0.0.1:" + std::to_string(sim_->Port())};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  testsupport::ToolRun Run(const std::string& sound, std::vector<std::string> extra) const {
    // KESTRUNE_SOUND chooses the output device: alsa:default for the capture, null for the status
    // lines.
    return testsupport::RunTool(scratch_, Play(std::move(extra)), {}, "KESTRUNE_SOUND=" + testsupport::ShellQuote(sound));
  }

  // The file the simulator serves as segment 0.
  std::string Served() const { return scratch_.Path("archives/Studio/2026-12-01_10-00-00.mp3"); }

  testsupport::ScratchDir scratch_{"cli-play-server"};
  std::string mp3_;
  std::unique_ptr<simtest::SimProcess> sim_;
};

TEST_F(CliPlayServerTest, PlaysAServerStretchToItsLastSample) {
  const auto run = Run("alsa:default", {"--user", "operator", "--password", "secret", "--archive", "Studio",
                                        "--segment", "0", "--offset", "1500", "--length", "2000"});
  ASSERT_EQ(run.exitCode, 0) << run.err << sim_->Log();

  // The bytes the server sent, as its log gives them, from the file it served, decoded by our
  // own decoder. The log line may follow the player's exit.
  const std::string log = sim_->WaitForLog(" bytes from byte ");
  std::smatch m;
  // Captures the byte count and the starting byte the server reported for the audio it sent.
  ASSERT_TRUE(std::regex_search(log, m, std::regex(R"((\d+) bytes from byte (\d+))"))) << log;
  ASSERT_EQ(m.size(), 3u);
  const size_t count = std::stoul(m[1]);
  const size_t from = std::stoul(m[2]);
  const std::vector<uint8_t> file = mp3fixture::ReadAll(Served());
  // The reported range must lie inside the file the simulator served.
  ASSERT_LE(from + count, file.size());
  const std::vector<int16_t> reference = decodertest::DecodeStream(std::vector<uint8_t>(
      file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(from + count)));
  // 44100 × 2 × 3 / 2 = 132,300 values, which is 1.5 s of stereo. That is a floor for a 2,000 ms
  // stretch.
  ASSERT_GT(reference.size(), 44100u * 2 * 3 / 2);

  const auto played = AlsaCapture::Instance().SamplesOf(44100, 2);
  // The capture must hold exactly as many samples as the decoder gives for those bytes.
  ASSERT_EQ(played.size(), reference.size());
  EXPECT_TRUE(HeardAsDecoded(played, reference, 44100));
}

TEST_F(CliPlayServerTest, PrintsTimeAndLevelOnceASecondOnTheNullDevice) {
  const auto run = Run("null", {"--user", "operator", "--password", "secret", "--archive", "Studio", "--segment",
                                "1", "--length", "2500"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    // Each line is minutes:seconds.tenths, then the level. A 2,500 ms stretch gives at least two
    // lines.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d:\d\d\.\d level \d+)"))) << line;
    ++count;
  }
  EXPECT_GE(count, 2);
  // No --offset was given, so the simulator must log the request with offset 0 and the asked
  // length.
  EXPECT_FALSE(sim_->WaitForLog("offset 0 ms length 2500 ms").empty());
}

TEST_F(CliPlayServerTest, CtrlCStopsInTheMiddleOfATransfer) {
  // At 128 kbit/s the six-second segment is about 96 kB, so at 32 kB/s its transfer takes about
  // three seconds.
  StartSimulator({"--audio-rate", "32"});
  // A failed ASSERT inside StartSimulator returns only from that method, so the test stops here.
  if (HasFatalFailure()) return;
  testsupport::ChildProcess child(
      Play({"--user", "operator", "--password", "secret", "--archive", "Studio", "--segment", "0"}),
      {"KESTRUNE_SOUND=null"});
  ASSERT_TRUE(child.Started());
  // Interrupted once it handles Ctrl+C and the server has the request: the transfer of six
  // seconds at 32 kB/s has only begun.
  ASSERT_TRUE(testsupport::WaitUntilCatching(child.Pid(), SIGINT));
  ASSERT_FALSE(sim_->WaitForLog("AudioRequest").empty());
  ASSERT_TRUE(child.Signal(SIGINT));
  const auto status = child.WaitForExit(10s);
  ASSERT_TRUE(status.has_value()) << "play did not stop on SIGINT";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 130);
  // The six-second segment was not sent to its end.
  EXPECT_EQ(sim_->Log().find("(complete)"), std::string::npos) << sim_->Log();
}

TEST_F(CliPlayServerTest, RefusesWhatItCannotPlay) {
  // Exit code 1 is for refusals from the server or the stretch, 2 for usage errors.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--user", "operator", "--password", "wrong", "--archive", "Studio"}, 1, "Invalid user name or password"},
      {{"--user", "operator", "--password", "secret", "--archive", "Nowhere"}, 1, "no archive 'Nowhere'"},
      {{"--user", "operator", "--password", "secret", "--archive", "Studio", "--segment", "2"}, 1, "no segment 2"},
      {{"--user", "operator", "--password", "secret", "--archive", "Studio", "--offset", "7000"}, 1,
       "beyond the segment's end"},
      {{"--user", "operator", "--password", "secret"}, 2, "--server needs --user and --archive"},
      {{"clip.mp3", "--user", "operator", "--archive", "Studio"}, 2, "exclude each other"},
  };
  for (const Case& c : cases) {
    const auto run = Run("null", c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Port 1 on loopback is used as an address where the connect fails.
  const auto unreachable = testsupport::RunTool(
      scratch_, {testsupport::KestruneCli(), "play", "--server", "127.0.0.1:1", "--user", "operator", "--archive", "Studio"},
      {}, "KESTRUNE_SOUND=null");
  EXPECT_EQ(unreachable.exitCode, 1);
  EXPECT_NE(unreachable.err.find("Connect failed! Check the connection parameters."), std::string::npos)
      << unreachable.err;

  // A log-in refusal's text cannot act on the terminal.
  protocoltest::LoopbackServerOptions options;
  // The refusal text carries an escape sequence and a BEL character.
  options.answers["Connect"] = [](ClientEnc& e) { return e.ConnectResult(1, "Denied\x1b[2J\x07"); };
  protocoltest::LoopbackLoggerServer refusing(options);
  const auto refused = testsupport::RunTool(scratch_,
                                            {testsupport::KestruneCli(), "play", "--server", refusing.Address(),
                                             "--user", "operator", "--password", "x", "--archive", "Studio A"},
                                            {}, "KESTRUNE_SOUND=null");
  EXPECT_EQ(refused.exitCode, 1);
  // The control bytes come out as literal \x escapes, followed by the result code in parentheses.
  EXPECT_EQ(refused.err, "kestrune-cli play: Denied\\x1b[2J\\x07 (1)\n");
}

}  // namespace
