/*
 * Turns the environment and registry-style key paths into the INI file paths of the two settings
 * stores, without touching the file system.
 */
#include "settings/SettingsPaths.h"

#include <strings.h>

#include <cstdlib>
#include <vector>

namespace kestrune {

namespace {

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

std::string ConfigHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config";
}

std::string ProfilePath(const std::string& configHome) {
  return configHome + "/" + kCompanyFolder + "/Kestrune-Quintarel Archive Player.ini";
}

std::string LoginStorePath(const std::string& configHome) {
  // The fixed key has only the steps "Halvex Systems" and "Kestrune" once "SOFTWARE\" is dropped,
  // so the optional always holds a value here.
  return *RegistryPathToFile(kLoginStoreKey, configHome);
}

std::optional<std::string> RegistryPathToFile(const std::string& registryPath, const std::string& configHome) {
  std::string rest = registryPath;
  // At most one hive prefix is dropped, matched without regard to case.
  for (const char* hive : {"HKEY_CURRENT_USER\\", "HKEY_LOCAL_MACHINE\\"}) {
    if (StartsWithIgnoringCase(rest, hive)) {
      rest = rest.substr(std::char_traits<char>::length(hive));
      break;
    }
  }
  if (StartsWithIgnoringCase(rest, "Software\\")) rest = rest.substr(9);
  std::vector<std::string> steps;
  size_t begin = 0;
  for (;;) {
    const size_t end = rest.find('\\', begin);
    steps.push_back(rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  std::string path = configHome;
  for (const std::string& step : steps) {
    // One bad step rejects the whole path, a '/' inside a step included; "Software\Halvex
    // Systems\Kestrune" under "/h/.config" gives "/h/.config/Halvex Systems/Kestrune.ini", while a
    // trailing "\" leaves an empty last step and gives nothing.
    if (step.empty() || step == "." || step == ".." || step.find('/') != std::string::npos) return std::nullopt;
    path += "/" + step;
  }
  return path + ".ini";
}

}  // namespace kestrune
