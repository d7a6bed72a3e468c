/*
 * Checks how DesktopPaths::FromEnvironment turns NAME=value strings into the user's data and
 * configuration folders and the system data list. It also checks how ToolEnvironment hands the
 * resolved values back to child programs.
 */
#include "desktop/DesktopPaths.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

struct PathsCase {
  const char* name;
  std::vector<std::string> environment;
  std::string dataHome;
  std::string configHome;
  std::vector<std::string> dataDirs;
};

TEST(DesktopPaths, FollowTheBaseDirectoryRules) {
  const std::vector<std::string> defaults = {"/usr/local/share", "/usr/share"};
  // Relative and empty values count as unset. A HOME that is not absolute leaves both home folders
  // empty, and a data list with no absolute entry left falls back to the defaults.
  const PathsCase cases[] = {
      {"home only", {"HOME=/home/anna"}, "/home/anna/.local/share", "/home/anna/.config", defaults},
      {"variables win",
       {"HOME=/home/anna", "XDG_DATA_HOME=/d", "XDG_CONFIG_HOME=/c", "XDG_DATA_DIRS=/s1:/s2"},
       "/d",
       "/c",
       {"/s1", "/s2"}},
      {"relative or empty variables count as unset",
       {"HOME=/home/anna", "XDG_DATA_HOME=rel", "XDG_CONFIG_HOME=", "XDG_DATA_DIRS=rel:/s1::"},
       "/home/anna/.local/share",
       "/home/anna/.config",
       {"/s1"}},
      {"no system folder left gives the defaults", {"HOME=/h", "XDG_DATA_DIRS=a:b"}, "/h/.local/share", "/h/.config",
       defaults},
      {"no home at all", {"HOME=relative"}, "", "", defaults},
  };
  for (const PathsCase& c : cases) {
    const DesktopPaths paths = DesktopPaths::FromEnvironment(c.environment);
    EXPECT_EQ(paths.dataHome.string(), c.dataHome) << c.name;
    EXPECT_EQ(paths.configHome.string(), c.configHome) << c.name;
    std::vector<std::string> dirs;
    for (const auto& dir : paths.dataDirs) dirs.push_back(dir.string());
    EXPECT_EQ(dirs, c.dataDirs) << c.name;
  }
}

TEST(DesktopPaths, ToolsGetTheResolvedFoldersOnce) {
  const DesktopPaths paths =
      DesktopPaths::FromEnvironment({"HOME=/h", "XDG_DATA_HOME=rel", "PATH=/bin", "XDG_DATA_DIRS=/s1:x"});
  std::vector<std::string> tools = paths.ToolEnvironment();
  // The order ToolEnvironment returns is not checked, so both sides are compared sorted.
  std::sort(tools.begin(), tools.end());
  // Resolved values replace the given ones instead of standing beside them: the relative
  // XDG_DATA_HOME and the entry "x" are gone, XDG_CONFIG_HOME is added, and PATH passes through.
  EXPECT_EQ(tools, (std::vector<std::string>{"HOME=/h", "PATH=/bin", "XDG_CONFIG_HOME=/h/.config",
                                             "XDG_DATA_DIRS=/s1", "XDG_DATA_HOME=/h/.local/share"}));
  EXPECT_EQ(paths.Variable("PATH"), "/bin");
  // Variable matches the whole name, so a prefix of PATH finds nothing.
  EXPECT_EQ(paths.Variable("PAT"), "");
}

}  // namespace
