// Where the desktop keeps what it knows of programs and file types: the XDG base directories
// of the user (data and configuration) and of the system (the data folders), and the
// environment that the desktop's own tools run with.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrune {

struct DesktopPaths {
  std::filesystem::path dataHome;                 // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path configHome;               // $XDG_CONFIG_HOME, else ~/.config
  std::vector<std::filesystem::path> dataDirs;    // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
  std::vector<std::string> environment;           // NAME=VALUE: the base of the tools' environment

  // The paths from `environment` (NAME=VALUE texts) as the base-directory rules read them: a
  // variable that is unset, empty or not absolute counts as unset; a relative entry of
  // XDG_DATA_DIRS is left out. The user's folders are empty when neither their variable nor
  // an absolute HOME gives them.
  static DesktopPaths FromEnvironment(const std::vector<std::string>& environment);
  // The same from this process's environment.
  static DesktopPaths FromProcessEnvironment();

  // The environment for the tools: the base with XDG_DATA_HOME, XDG_CONFIG_HOME and
  // XDG_DATA_DIRS set to the paths above, so that every tool works on the same folders.
  std::vector<std::string> ToolEnvironment() const;
  // The value of `name` in the base environment; empty when unset.
  std::string Variable(const std::string& name) const;
};

}  // namespace kestrune
