// The log-in dialog's accessor of its settings: a base "key" opened from a registry-style path,
// sections below it, numbers and texts read with a default. Both hive prefixes
// ("HKEY_CURRENT_USER\", "HKEY_LOCAL_MACHINE\") and a path without one map onto the same
// per-user INI file (see SettingsPaths.h): the player never writes settings for other users.
//
// With the write-defaults flag, reading a value that its section lacks (while the section has
// other values) writes the default back; a missing section reads as its default and writes
// nothing. Window thread.
#pragma once

#include <memory>
#include <string>

#include "app/settings/SettingsStore.h"

class CRegOptions {
 public:
  explicit CRegOptions(bool writeDefaults) : writeDefaults_(writeDefaults) {}

  // Opens the store of `path` (`currentUser` chooses nothing here: every path is the user's).
  // False for a path that names no file; the store's file itself is created on the first write.
  [[nodiscard]] bool Open(const std::string& path, bool currentUser);
  // The store opened last; null before Open.
  SettingsStore* GetStore() { return store_.get(); }

  int GetInt(const std::string& section, const std::string& name, int defaultValue);
  std::string GetString(const std::string& section, const std::string& name, const std::string& defaultValue);
  [[nodiscard]] bool SetInt(const std::string& section, const std::string& name, int value);
  // False for a missing (null) text.
  [[nodiscard]] bool SetString(const std::string& section, const std::string& name, const char* text);

  // 0 after a success; otherwise the errno-style code of the last failure.
  int GetLastError() const { return lastError_; }

 private:
  int lastError_ = 0;
  bool writeDefaults_;
  std::unique_ptr<SettingsStore> store_;
};
