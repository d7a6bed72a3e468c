// The player's --help and --version answer without a display.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ToolRun.h"

namespace {

const std::string kPlayer = KESTRUNE_BINARY_DIR "/tools/kestrune-player";
// No display of any kind, and no platform chosen for Qt.
const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

TEST(PlayerCommandLine, VersionAndHelpWorkWithoutADisplay) {
  testsupport::ScratchDir scratch("player-cli");
  const testsupport::ToolRun version = testsupport::RunTool(scratch, {kPlayer, "--version"}, {}, kNoDisplay);
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, "kestrune-player 2.5.21\n");

  const testsupport::ToolRun help = testsupport::RunTool(scratch, {kPlayer, "--help"}, {}, kNoDisplay);
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_EQ(help.out.rfind("usage: kestrune-player", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

}  // namespace
