// The desktop's media controls against the built player: a private session bus of the test's
// own (dbus-run-session), kestrune-player on it over the simulator through a connection file,
// and gdbus as the desktop's side: calls as the media keys and the media widget make them, and
// the signals the widget follows watched with gdbus monitor. Sound goes to the null device.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/session/DocumentHarness.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ToolRun.h"

namespace {

using namespace std::chrono_literals;

const std::string kPlayer = KESTRUNE_BINARY_DIR "/tools/kestrune-player";
const std::string kName = "org.mpris.MediaPlayer2.kestrune";
const std::string kPath = "/org/mpris/MediaPlayer2";
const std::string kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// A session bus that lives as long as the object. dbus-run-session ends its bus when the
// program it runs ends, and takes no signal itself: that program (a sleep) is what is stopped.
class PrivateSessionBus {
 public:
  PrivateSessionBus()
      : run_({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c",
              "echo \"private-bus $$ $DBUS_SESSION_BUS_ADDRESS\"; exec sleep infinity"}) {
    const std::optional<std::string> line = run_.WaitForLine("private-bus ");
    if (!line) return;
    const size_t pid = line->find(' ') + 1;
    const size_t address = line->find(' ', pid);
    sleeper_ = std::stoi(line->substr(pid, address - pid));
    address_ = line->substr(address + 1);
  }
  ~PrivateSessionBus() {
    if (sleeper_ > 0) ::kill(sleeper_, SIGTERM);
    (void)run_.WaitForExit(20s);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& Address() const { return address_; }

 private:
  testsupport::ChildProcess run_;
  pid_t sleeper_ = -1;
  std::string address_;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class MprisPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus_.Address().empty()) << "no private session bus";
    sim_ = archives_.Start();
    apcf_ = scratch_.Path("studio.apcf");
    const testsupport::ToolRun run = testsupport::RunTool(
        scratch_,
        {testsupport::KestruneCli(), "index", "--server", documenttest::Address(sim_->Port()), "--user", "operator",
         "--password", "secret", "--archive", "Studio", "--dates", "2026-12-01", "2026-12-06", "--save-state", apcf_},
        {}, "XDG_CONFIG_HOME=" + testsupport::ShellQuote(scratch_.Path("config")));
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  // A player on the private bus with the settings in `name` (players of different settings
  // folders are different players).
  std::unique_ptr<testsupport::ChildProcess> StartPlayer(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {kPlayer, "--no-splash"});
    return std::make_unique<testsupport::ChildProcess>(
        args, std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus_.Address(), "QT_QPA_PLATFORM=offscreen",
                                       "KESTRUNE_SOUND=null", "HOME=" + scratch_.Path(name),
                                       "XDG_CONFIG_HOME=" + scratch_.Path(name + "/config"),
                                       "XDG_DATA_HOME=" + scratch_.Path(name + "/data"),
                                       "XDG_STATE_HOME=" + scratch_.Path(name + "/state")});
  }

  // A gdbus command on the private bus; what it printed.
  std::string Gdbus(const std::string& command, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/gdbus", command, "--address", bus_.Address()};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess gdbus(argv);
    const std::optional<int> status = gdbus.WaitForExit(20s);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << gdbus.Stop() << gdbus.Output();
    return gdbus.Output();
  }
  std::string Call(const std::string& method, std::vector<std::string> args = {}) {
    std::vector<std::string> all = {"--dest", kName, "--object-path", kPath, "--method", method};
    all.insert(all.end(), args.begin(), args.end());
    return Gdbus("call", all);
  }
  std::string Get(const std::string& property, const std::string& interface = kPlayerInterface) {
    return Call("org.freedesktop.DBus.Properties.Get", {interface, property});
  }
  // Calls `method` of the player interface and waits until the monitor has seen `signal` once
  // more than before the call.
  bool Act(testsupport::ChildProcess& monitor, const std::string& method, const std::string& signal) {
    const size_t before = Count(monitor.Output(), signal);
    Call(kPlayerInterface + "." + method);
    return monitor.WaitForOutput([&](const std::string& out) { return Count(out, signal) > before; });
  }

  PrivateSessionBus bus_;
  testsupport::ScratchDir scratch_{"mpris"};
  documenttest::SimArchives archives_;
  std::unique_ptr<simtest::SimProcess> sim_;
  std::string apcf_;
};

TEST_F(MprisPlayerTest, MediaKeysAndTheMediaWidgetDriveThePlayer) {
  // The widget's side first: it follows the player's name as it comes.
  testsupport::ChildProcess monitor(
      {"/usr/bin/gdbus", "monitor", "--address", bus_.Address(), "--dest", kName, "--object-path", kPath});
  auto player = StartPlayer("first", {apcf_});
  ASSERT_TRUE(monitor.WaitForLine("'CanPlay': <true>")) << monitor.Output() << player->Output();

  EXPECT_EQ(Get("Identity", "org.mpris.MediaPlayer2"), "(<'Kestrune/Quintarel Archive Player'>,)\n");
  EXPECT_EQ(Get("PlaybackStatus"), "(<'Stopped'>,)\n");
  EXPECT_NE(Get("Metadata").find("objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'"), std::string::npos);

  // Next from nothing selected: the first row, its date and time as the title.
  ASSERT_TRUE(Act(monitor, "Next", "'xesam:title'"));
  std::string metadata = Get("Metadata");
  EXPECT_NE(metadata.find("'xesam:title': <'2026-12-01 09:00:00'>"), std::string::npos) << metadata;
  EXPECT_NE(metadata.find("'xesam:album': <'Studio'>"), std::string::npos) << metadata;
  EXPECT_NE(metadata.find("'mpris:trackid': <objectpath '/org/kestrune/ArchivePlayer/row/0'>"), std::string::npos);
  EXPECT_NE(metadata.find("'xesam:url': <'kestrune://127.0.0.1:"), std::string::npos) << metadata;

  // The play/pause key twice: playing, then paused where it was; Stop.
  ASSERT_TRUE(Act(monitor, "PlayPause", "'PlaybackStatus': <'Playing'>")) << player->Output();
  ASSERT_TRUE(Act(monitor, "PlayPause", "'PlaybackStatus': <'Paused'>"));
  EXPECT_EQ(Get("CanPause"), "(<false>,)\n");
  ASSERT_TRUE(Act(monitor, "Stop", "'PlaybackStatus': <'Stopped'>"));

  // Next and Previous step through the rows.
  ASSERT_TRUE(Act(monitor, "Next", "row/1'"));
  ASSERT_TRUE(Act(monitor, "Previous", "row/0'"));
  EXPECT_EQ(Get("CanGoPrevious"), "(<false>,)\n");

  // A second player (other settings) on the same bus takes a name of its own.
  auto second = StartPlayer("second", {});
  const std::string secondName = kName + ".instance" + std::to_string(second->Pid());
  Gdbus("wait", {"--timeout", "20", secondName});

  // Quit ends the player.
  Call("org.mpris.MediaPlayer2.Quit");
  const std::optional<int> status = player->WaitForExit(20s);
  ASSERT_TRUE(status) << "Quit did not end the player";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << player->Output();
}

// Closing the window while a row plays ends the process: nothing it leaves behind (the audio
// stream, the connection, the sound device) keeps it alive.
TEST_F(MprisPlayerTest, QuitWhilePlayingEndsTheProcess) {
  testsupport::ChildProcess monitor(
      {"/usr/bin/gdbus", "monitor", "--address", bus_.Address(), "--dest", kName, "--object-path", kPath});
  auto player = StartPlayer("playing", {apcf_});
  ASSERT_TRUE(monitor.WaitForLine("'CanPlay': <true>")) << monitor.Output() << player->Output();
  ASSERT_TRUE(Act(monitor, "Next", "'xesam:title'"));
  ASSERT_TRUE(Act(monitor, "PlayPause", "'PlaybackStatus': <'Playing'>")) << player->Output();

  Call("org.mpris.MediaPlayer2.Quit");
  const std::optional<int> status = player->WaitForExit(20s);
  ASSERT_TRUE(status) << "still running after its window was closed while playing:\n" << player->Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << player->Output();
}

}  // namespace
