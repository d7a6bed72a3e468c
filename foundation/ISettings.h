// A per-user store of settings: sections of named numbers and texts, each read with the
// caller's default. A missing section or value reads as its default; reading never fails and
// writes nothing (a store that writes defaults back says so itself).
//
// The application profile is one such store for the whole process (AppSettings); the log-in
// store is another. Read and written on the window thread unless an implementation says more.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

class ISettings {
 public:
  virtual ~ISettings() = default;

  virtual int GetInt(std::string_view section, std::string_view key, int defaultValue) = 0;
  virtual std::string GetString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) = 0;
  // False when the value could not be kept (the store cannot be written).
  [[nodiscard]] virtual bool WriteInt(std::string_view section, std::string_view key, int value) = 0;
  [[nodiscard]] virtual bool WriteString(std::string_view section, std::string_view key,
                                         std::string_view value) = 0;
};

// The application profile in force: the one installed at start-up, or else an empty store in
// memory (defaults everywhere), so code below the application reads settings the same way in
// programs without a profile and in tests.
ISettings& AppSettings();
// Installs the application profile (null: back to the empty store in memory). The caller keeps
// ownership and must keep it alive while installed.
void SetAppSettings(ISettings* settings);

}  // namespace kestrune
