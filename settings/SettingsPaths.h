// Where the two settings stores live: INI files under $XDG_CONFIG_HOME (~/.config when unset or
// not absolute), in the folder "Halvex Systems" (owner-only):
//   "Kestrune-Quintarel Archive Player.ini"  the application profile (sections "Options",
//                                             "Email", "File", "Keys")
//   "Kestrune.ini"                            the log-in store (section "HxCli")
// A registry-style path ("[HKEY_CURRENT_USER\|HKEY_LOCAL_MACHINE\]Software\Halvex
// Systems\Kestrune") names a file the same way: the hive and "Software\" are dropped, "\" is a
// folder step and the last step is the file's name plus ".ini". Both hives map onto the user's
// own files: nothing is written outside $XDG_CONFIG_HOME.
// Pure functions of the environment; any thread.
#pragma once

#include <optional>
#include <string>

namespace kestrune {

inline constexpr const char* kCompanyFolder = "Halvex Systems";
inline constexpr const char* kLoginStoreKey = "SOFTWARE\\Halvex Systems\\Kestrune";

std::string ConfigHome();
std::string ProfilePath(const std::string& configHome);
std::string LoginStorePath(const std::string& configHome);
// The file of a registry-style path; nothing for an empty path or one with an empty, "." or
// ".." step.
std::optional<std::string> RegistryPathToFile(const std::string& registryPath, const std::string& configHome);

}  // namespace kestrune
