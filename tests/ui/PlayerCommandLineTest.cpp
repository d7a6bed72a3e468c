// The player's --help and --version answer without a display; its --timing run over the
// simulator shows the index and then ends by itself (a measurement that never ends blocks
// whatever runs it).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/session/DocumentHarness.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ToolRun.h"

namespace {

// KESTRUNE_BINARY_DIR is a string literal, so it joins the path suffix at compile time.
const std::string kPlayer = KESTRUNE_BINARY_DIR "/tools/kestrune-player";
// No display of any kind, and no platform chosen for Qt.
const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

// Runs both options with every display variable unset. Each must exit with 0: --version prints
// exactly one line, and --help starts with the usage line, names --version and writes nothing to
// stderr.
TEST(PlayerCommandLine, VersionAndHelpWorkWithoutADisplay) {
  testsupport::ScratchDir scratch("player-cli");
  const testsupport::ToolRun version = testsupport::RunTool(scratch, {kPlayer, "--version"}, {}, kNoDisplay);
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, "kestrune-player 2.5.21\n");

  const testsupport::ToolRun help = testsupport::RunTool(scratch, {kPlayer, "--help"}, {}, kNoDisplay);
  EXPECT_EQ(help.exitCode, 0) << help.err;
  // rfind with position 0 only tests for a match at the start, so this is a starts-with check.
  EXPECT_EQ(help.out.rfind("usage: kestrune-player", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST(PlayerCommandLine, TimingShowsTheIndexAndEnds) {
  using namespace std::chrono_literals;
  testsupport::ScratchDir scratch("player-timing");
  documenttest::SimArchives archives;
  const std::unique_ptr<simtest::SimProcess> sim = archives.Start();
  const std::string apcf = scratch.Path("studio.apcf");
  // The CLI builds the index against the simulator and saves the connection state to apcf, which
  // the player then opens; its config home stays inside scratch.
  const testsupport::ToolRun index = testsupport::RunTool(
      scratch,
      {testsupport::KestruneCli(), "index", "--server", documenttest::Address(sim->Port()), "--user", "operator",
       "--password", "secret", "--archive", "Studio", "--dates", "2026-12-01", "2026-12-06", "--save-state", apcf},
      {}, "XDG_CONFIG_HOME=" + testsupport::ShellQuote(scratch.Path("cli")));
  ASSERT_EQ(index.exitCode, 0) << index.err;
  const size_t ready = index.out.find("Ready (");
  ASSERT_NE(ready, std::string::npos) << index.out;
  // Takes the row count between "Ready (" (7 characters) and " of "; "Ready (3 of 6 segments)"
  // gives "3".
  const std::string rows = index.out.substr(ready + 7, index.out.find(" of ", ready) - ready - 7);

  // With the start-up picture, as a user starts it.
  testsupport::ChildProcess player(
      {kPlayer, "--timing", apcf},
      {"QT_QPA_PLATFORM=offscreen", "KESTRUNE_SOUND=null", "HOME=" + scratch.Path("home"),
       "XDG_CONFIG_HOME=" + scratch.Path("home/config"), "XDG_DATA_HOME=" + scratch.Path("home/data"),
       "XDG_STATE_HOME=" + scratch.Path("home/state")});
  // The player's HOME and XDG directories all point into scratch, so no profile outside the test
  // is read or written.
  const std::optional<std::string> shown = player.WaitForLine("index shown:", 120s);
  ASSERT_TRUE(shown) << player.Output();
  EXPECT_NE(shown->find("index shown: " + rows + " rows after "), std::string::npos) << *shown;
  // WaitForExit gives nullopt when the process is still running after 60 s; the raw wait status
  // then has to show a normal exit with code 0, so death by a signal also fails.
  const std::optional<int> status = player.WaitForExit(60s);
  ASSERT_TRUE(status) << "still running after the index was shown:\n" << player.Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << player.Output();
}

}  // namespace
