/*
 * Reads the XDG base-directory settings out of a list of NAME=VALUE texts and builds a
 * DesktopPaths from them, keeping a copy of the list. ValueIn finds a variable's value, and
 * AbsoluteOrEmpty turns any value that is not absolute into an empty path, so unset, empty and
 * relative values are all treated alike. ToolEnvironment then rebuilds the list with the three XDG
 * variables replaced by the resolved paths.
 */
#include "desktop/DesktopPaths.h"

#include <unistd.h>

#include <string_view>

// The process's own NAME=VALUE array, read only by FromProcessEnvironment; POSIX leaves its
// declaration to the program.
extern char** environ;

namespace kestrune {

namespace {

std::string ValueIn(const std::vector<std::string>& environment, const std::string& name) {
  const std::string prefix = name + "=";
  for (const std::string& entry : environment) {
    // The first matching entry wins, so a later duplicate is ignored; an unset name gives the same
    // empty value as "NAME=".
    if (entry.rfind(prefix, 0) == 0) return entry.substr(prefix.size());
  }
  return {};
}

std::filesystem::path AbsoluteOrEmpty(const std::string& value) {
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path();
}

std::filesystem::path UserFolder(const std::vector<std::string>& environment, const std::string& variable,
                                 const char* belowHome) {
  std::filesystem::path folder = AbsoluteOrEmpty(ValueIn(environment, variable));
  if (!folder.empty()) return folder;
  const std::filesystem::path home = AbsoluteOrEmpty(ValueIn(environment, "HOME"));
  // Example: HOME=/home/u and no XDG_DATA_HOME give /home/u/.local/share; a relative HOME gives an
  // empty path.
  return home.empty() ? std::filesystem::path() : home / belowHome;
}

}  // namespace

DesktopPaths DesktopPaths::FromEnvironment(const std::vector<std::string>& environment) {
  DesktopPaths paths;
  paths.environment = environment;
  paths.dataHome = UserFolder(environment, "XDG_DATA_HOME", ".local/share");
  paths.configHome = UserFolder(environment, "XDG_CONFIG_HOME", ".config");
  const std::string value = ValueIn(environment, "XDG_DATA_DIRS");
  std::string_view dirs = value;
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    // An empty segment, as in "/a::/b", is not absolute and is skipped.
    const std::filesystem::path dir = AbsoluteOrEmpty(std::string(dirs.substr(0, colon)));
    if (!dir.empty()) paths.dataDirs.push_back(dir);
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  // The defaults apply only when no absolute entry survived, e.g. XDG_DATA_DIRS=share:lib.
  if (paths.dataDirs.empty()) paths.dataDirs = {"/usr/local/share", "/usr/share"};
  return paths;
}

DesktopPaths DesktopPaths::FromProcessEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return FromEnvironment(environment);
}

std::vector<std::string> DesktopPaths::ToolEnvironment() const {
  std::vector<std::string> tools;
  for (const std::string& entry : environment) {
    if (entry.rfind("XDG_DATA_HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
        entry.rfind("XDG_DATA_DIRS=", 0) == 0) {
      // The old entries are dropped so that the appended ones are the only ones; with a lookup
      // that takes the first match, a leftover would hide them.
      continue;
    }
    tools.push_back(entry);
  }
  tools.push_back("XDG_DATA_HOME=" + dataHome.string());
  tools.push_back("XDG_CONFIG_HOME=" + configHome.string());
  std::string dirs;
  // Example: /a and /b are joined as "/a:/b".
  for (const std::filesystem::path& dir : dataDirs) dirs += (dirs.empty() ? "" : ":") + dir.string();
  tools.push_back("XDG_DATA_DIRS=" + dirs);
  return tools;
}

std::string DesktopPaths::Variable(const std::string& name) const { return ValueIn(environment, name); }

}  // namespace kestrune
