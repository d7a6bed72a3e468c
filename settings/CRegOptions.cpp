/*
 * Gives settings access through a SettingsStore. The store is either one created for the file that
 * RegistryPathToFile maps the path to under ConfigHome() (Open), or one the caller lends (Attach).
 * Reads fall back to the default when there is no store, the section is missing or the name is
 * absent. They may write that default back when writeDefaults_ is set. Writes record 0 or EACCES
 * in lastError_.
 */
#include "settings/CRegOptions.h"

#include <cerrno>

#include "settings/SettingsPaths.h"

namespace kestrune {

bool CRegOptions::Open(const std::string& path, bool) {
  const std::optional<std::string> file = RegistryPathToFile(path, ConfigHome());
  if (!file) {
    lastError_ = EINVAL;
    return false;
  }
  owned_ = std::make_unique<SettingsStore>(*file);
  active_ = owned_.get();
  lastError_ = 0;
  return true;
}

// Drops any store Open created; the lent store is used through a plain pointer, so it must outlive
// its use here.
void CRegOptions::Attach(SettingsStore& store) {
  owned_.reset();
  active_ = &store;
  lastError_ = 0;
}

int CRegOptions::GetInt(std::string_view section, std::string_view name, int defaultValue) {
  // A missing section is never created: defaults are written back only into sections that already
  // exist.
  if (active_ == nullptr || !active_->HasSection(section)) return defaultValue;
  if (active_->Contains(section, name)) {
    // A stored value that is no number reads as the default without being replaced.
    return active_->GetInt(section, name, defaultValue);
  }
  if (writeDefaults_) (void)SetInt(section, name, defaultValue);
  return defaultValue;
}

std::string CRegOptions::GetString(std::string_view section, std::string_view name, std::string_view defaultValue) {
  if (active_ == nullptr || !active_->HasSection(section)) return std::string(defaultValue);
  if (active_->Contains(section, name)) return active_->GetString(section, name, defaultValue);
  if (writeDefaults_) (void)WriteString(section, name, defaultValue);
  return std::string(defaultValue);
}

// No store and a refused write both report EACCES.
bool CRegOptions::SetInt(std::string_view section, std::string_view name, int value) {
  const bool ok = active_ != nullptr && active_->WriteInt(section, name, value);
  lastError_ = ok ? 0 : EACCES;
  return ok;
}

bool CRegOptions::SetString(std::string_view section, std::string_view name, const char* text) {
  if (text == nullptr) {
    lastError_ = EINVAL;
    return false;
  }
  return WriteString(section, name, text);
}

bool CRegOptions::WriteInt(std::string_view section, std::string_view name, int value) {
  return SetInt(section, name, value);
}

bool CRegOptions::WriteString(std::string_view section, std::string_view name, std::string_view value) {
  const bool ok = active_ != nullptr && active_->WriteString(section, name, value);
  lastError_ = ok ? 0 : EACCES;
  return ok;
}

}  // namespace kestrune
