/*
 * Keeps settings in a map of (section, key) pairs under one mutex, and resolves the process
 * profile, falling back to a never-destroyed empty store.
 */
#include "foundation/MemorySettings.h"

#include <atomic>

namespace kestrune {

int MemorySettings::GetInt(std::string_view section, std::string_view key, int defaultValue) {
  std::lock_guard guard(lock_);
  auto it = values_.find(Key(section, key));
  // A value stored as text reads as the default here, and GetString likewise ignores numbers, so
  // each key holds one kind at a time.
  if (it == values_.end() || it->second.isText) return defaultValue;
  return it->second.number;
}

std::string MemorySettings::GetString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) {
  std::lock_guard guard(lock_);
  auto it = values_.find(Key(section, key));
  if (it == values_.end() || !it->second.isText) return std::string(defaultValue);
  return it->second.text;
}

bool MemorySettings::WriteInt(std::string_view section, std::string_view key, int value) {
  std::lock_guard guard(lock_);
  // Writing replaces the entry whole, so a key that held text becomes a number; writes in memory
  // never fail.
  values_[Key(section, key)] = Value{false, value, {}};
  return true;
}

bool MemorySettings::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard guard(lock_);
  values_[Key(section, key)] = Value{true, 0, std::string(value)};
  return true;
}

bool MemorySettings::Contains(std::string_view section, std::string_view key) const {
  std::lock_guard guard(lock_);
  return values_.count(Key(section, key)) != 0;
}

namespace {

std::atomic<ISettings*> installed{nullptr};

ISettings& EmptyStore() {
  // Never destroyed: settings may be read while statics go away.
  static MemorySettings* store = new MemorySettings;
  return *store;
}

}  // namespace

ISettings& AppSettings() {
  // An atomic load, so a store installed from another thread is seen whole; null falls back to the
  // empty store.
  ISettings* settings = installed.load();
  return settings != nullptr ? *settings : EmptyStore();
}

void SetAppSettings(ISettings* settings) { installed.store(settings); }

}  // namespace kestrune
