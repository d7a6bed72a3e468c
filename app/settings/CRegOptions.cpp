/*
 * Maps a registry-style path onto one SettingsStore file and reads or writes values in it. Each
 * Open and Set records an errno-style code in lastError_.
 */
#include "app/settings/CRegOptions.h"

#include <cerrno>

#include "app/settings/SettingsPaths.h"

bool CRegOptions::Open(const std::string& path, bool) {
  const std::optional<std::string> file = RegistryPathToFile(path, ConfigHome());
  // A failed Open leaves any store opened earlier in place.
  if (!file) {
    lastError_ = EINVAL;
    return false;
  }
  store_ = std::make_unique<SettingsStore>(*file);
  lastError_ = 0;
  return true;
}

int CRegOptions::GetInt(const std::string& section, const std::string& name, int defaultValue) {
  // Before Open, or for a section with no values, the default is returned and nothing is written.
  if (!store_ || !store_->HasSection(section)) return defaultValue;
  if (store_->Contains(section, name)) {
    // A stored value that is no number reads as the default without being replaced.
    return store_->GetInt(section, name, defaultValue);
  }
  // Reached only when the section exists but lacks this name.
  if (writeDefaults_) (void)SetInt(section, name, defaultValue);
  return defaultValue;
}

std::string CRegOptions::GetString(const std::string& section, const std::string& name,
                                   const std::string& defaultValue) {
  if (!store_ || !store_->HasSection(section)) return defaultValue;
  if (store_->Contains(section, name)) return store_->GetString(section, name, defaultValue);
  if (writeDefaults_) (void)SetString(section, name, defaultValue.c_str());
  return defaultValue;
}

bool CRegOptions::SetInt(const std::string& section, const std::string& name, int value) {
  const bool ok = store_ && store_->WriteInt(section, name, value);
  // A missing store and a refused write both give EACCES.
  lastError_ = ok ? 0 : EACCES;
  return ok;
}

bool CRegOptions::SetString(const std::string& section, const std::string& name, const char* text) {
  const bool ok = store_ && text != nullptr && store_->WriteString(section, name, text);
  // A null text gives EINVAL and is never passed to the store.
  lastError_ = ok ? 0 : (text == nullptr ? EINVAL : EACCES);
  return ok;
}
