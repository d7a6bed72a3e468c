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

#include "settings/SettingsStore.h"

namespace kestrune {

class CRegOptions final : public ISettings {
 public:
  explicit CRegOptions(bool writeDefaults) : writeDefaults_(writeDefaults) {}

  // Opens the store of `path` (`currentUser` chooses nothing here: every path is the user's).
  // False for a path that names no file; the store's file itself is created on the first write.
  [[nodiscard]] bool Open(const std::string& path, bool currentUser);
  // Works over `store`, which the caller keeps alive as long as this object (the application's
  // own log-in store, so that both see the same values).
  void Attach(SettingsStore& store);
  // The store in use; null before Open or Attach.
  SettingsStore* GetStore() { return active_; }

  // Reads and writes (ISettings too); reads write a missing value back as described above.
  int GetInt(std::string_view section, std::string_view name, int defaultValue) override;
  std::string GetString(std::string_view section, std::string_view name, std::string_view defaultValue) override;
  [[nodiscard]] bool WriteInt(std::string_view section, std::string_view name, int value) override;
  [[nodiscard]] bool WriteString(std::string_view section, std::string_view name, std::string_view value) override;
  [[nodiscard]] bool SetInt(std::string_view section, std::string_view name, int value);
  // False for a missing (null) text.
  [[nodiscard]] bool SetString(std::string_view section, std::string_view name, const char* text);

  // 0 after a success; otherwise the errno-style code of the last failure.
  int GetLastError() const { return lastError_; }

 private:
  int lastError_ = 0;
  bool writeDefaults_;
  std::unique_ptr<SettingsStore> owned_;
  SettingsStore* active_ = nullptr;
};

}  // namespace kestrune
