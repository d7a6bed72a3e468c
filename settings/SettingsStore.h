// A settings store in an INI file, through Qt's QSettings: sections of named numbers and texts
// (any text, newlines and non-ASCII included, reads back as written).
//
// The file is created owner-only (0600) in an owner-only folder (0700) on the first write, and
// every write replaces it atomically (a crash never leaves half a file). A missing file reads
// as defaults. An unreadable file (a folder, no permission) reads as defaults and is never
// written over; a corrupt one reads as defaults too and, in a writable store, is moved aside to
// PATH.corrupt before the first write, so that nothing the user had is lost.
//
// A write that cannot be kept returns false; the first such failure is reported through the
// failure reporter ("Unable to save settings to PATH!": a box in the windows, standard error in
// the command-line tool), the rest quietly. A read-only store never writes and never reports.
// Counts read with GetInt are held to their ranges (see SettingsCatalogue).
// Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ISettings.h"

class QSettings;

namespace kestrune {

class SettingsStore final : public ISettings {
 public:
  struct StoredValue {
    std::string section;
    std::string key;
    std::string value;
  };
  using FailureReporter = std::function<void(const std::string& message)>;

  explicit SettingsStore(std::string path, bool readOnly = false);
  ~SettingsStore() override;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  int GetInt(std::string_view section, std::string_view key, int defaultValue) override;
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) override;
  [[nodiscard]] bool WriteInt(std::string_view section, std::string_view key, int value) override;
  [[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value) override;

  // Whether a value is stored; whether any value of the section is.
  bool Contains(std::string_view section, std::string_view key);
  bool HasSection(std::string_view section);
  // Every stored value, sorted by section and key.
  std::vector<StoredValue> List();

  const std::string& GetPath() const { return path_; }
  bool IsReadOnly() const { return readOnly_; }
  // False when the file could not be read (missing counts as read).
  bool WasReadable() const { return readable_; }
  void SetFailureReporter(FailureReporter reporter);

  // A section or key name the store can keep: not empty, no "/", "\" or control character.
  static bool IsValidName(std::string_view name);

 private:
  bool Write(std::string_view section, std::string_view key, const void* value, bool isText);
  bool PrepareFile();
  void ReportOnce();

  std::mutex lock_;
  std::string path_;
  bool readOnly_;
  bool readable_ = true;
  bool corrupt_ = false;  // read as empty; moved aside before the first write
  bool reported_ = false;
  FailureReporter reporter_;
  std::unique_ptr<QSettings> settings_;
};

}  // namespace kestrune
