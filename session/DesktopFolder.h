// The user's desktop folder, where a connection-state file named without a folder is saved:
// XDG_DESKTOP_DIR from "user-dirs.dirs" in $XDG_CONFIG_HOME (default ~/.config), else
// $HOME/Desktop. The folder is not created. Any thread (reads the environment and one file).
#pragma once

#include <string>

namespace kestrune {

std::string DesktopFolder();

}  // namespace kestrune
