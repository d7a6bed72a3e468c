/*
 * Keeps named numbers and texts in one INI file through QSettings; each read, write and listing
 * takes the store's mutex. The constructor decides once whether the file is unreadable, which
 * forces the store read-only, or corrupt, which makes every read give its default. Each write goes
 * through Write, which first calls PrepareFile to move a corrupt file aside and make the file
 * owner-only, then sets and syncs the value and reports the first failure.
 */
#include "settings/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "settings/SettingsCatalogue.h"

namespace kestrune {

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString KeyOf(std::string_view section, std::string_view key) { return Q(section) + QLatin1Char('/') + Q(key); }

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Owner-only: the folder of the file (created 0700) and the file itself (created empty 0600,
// or narrowed to 0600), so that the atomic replacement, which keeps the permissions of the
// file it replaces, stays private.
bool MakePrivateFile(const std::string& path) {
  const std::filesystem::path file(path);
  const std::filesystem::path folder = file.parent_path();
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) {
    // Only the last folder is made with mkdir so that it gets 0700; the folders above it get
    // default permissions. EEXIST is accepted because the folder may appear between the check and
    // mkdir.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (!std::filesystem::is_directory(folder, error)) return false;
  (void)::chmod(folder.c_str(), 0700);
  // There is no O_TRUNC, so an existing file keeps its content and only its mode is narrowed by
  // fchmod.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

// Whether the INI text at `path` is damaged: a zero byte, or a line that is neither blank, a
// comment, a "[section]" nor a "key=value" (after a line ending in "\\", its continuation).
// QSettings reports the same only to the first reader of a file in a process, as it caches
// what it parsed, so every store looks for itself.
bool LooksCorrupt(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool continued = false;
  // A file that cannot be opened yields no lines and counts as sound.
  while (std::getline(in, line)) {
    if (line.find('\0') != std::string::npos) return true;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    const bool wasContinued = continued;
    continued = !line.empty() && line.back() == '\\';
    // A continuation line belongs to the value above and is not checked itself: "a=x\" followed by
    // "y" passes, while a lone "y" fails for lacking '='.
    if (wasContinued || first == std::string::npos) continue;
    const char c = line[first];
    if (c == ';' || c == '#') continue;
    if (c == '[') {
      if (line.find(']', first) == std::string::npos) return true;
      continue;
    }
    if (line.find('=') == std::string::npos) return true;
  }
  return false;
}

}  // namespace

SettingsStore::SettingsStore(std::string path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {
  std::error_code error;
  const bool exists = std::filesystem::exists(path_, error);
  // A path that exists but is a folder or lacks read permission; a missing file keeps both flags
  // as given.
  if (exists && (!std::filesystem::is_regular_file(path_, error) || ::access(path_.c_str(), R_OK) != 0)) {
    // What cannot be read is never written over.
    readable_ = false;
    readOnly_ = true;
  }
  settings_ = std::make_unique<QSettings>(Q(path_), QSettings::IniFormat);
  // Only a readable existing file is judged corrupt, by QSettings' format status or by the store's
  // own scan.
  if (readable_ && exists && (settings_->status() == QSettings::FormatError || LooksCorrupt(path_))) corrupt_ = true;
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::SetFailureReporter(FailureReporter reporter) {
  std::lock_guard hold(lock_);
  reporter_ = std::move(reporter);
}

bool SettingsStore::IsValidName(std::string_view name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // QSettings uses '/' and '\' to separate groups, so either would change where the value lands.
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

int SettingsStore::GetInt(std::string_view section, std::string_view key, int defaultValue) {
  std::lock_guard hold(lock_);
  if (corrupt_ || !IsValidName(section) || !IsValidName(key)) return defaultValue;
  const QVariant value = settings_->value(KeyOf(section, key));
  if (!value.isValid()) return defaultValue;
  bool ok = false;
  // The value is read back as text and trimmed: " 70000" under "Email"/"SmtpPort" parses to 70000,
  // which ClampSetting turns into 25, while "abc" or a number outside 32 bits gives the default
  // unclamped.
  const qlonglong number = value.toString().trimmed().toLongLong(&ok);
  if (!ok || number < INT32_MIN || number > INT32_MAX) return defaultValue;
  return ClampSetting(section, key, static_cast<int>(number));
}

std::string SettingsStore::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) {
  std::lock_guard hold(lock_);
  if (corrupt_ || !IsValidName(section) || !IsValidName(key)) return std::string(defaultValue);
  const QVariant value = settings_->value(KeyOf(section, key));
  if (!value.isValid()) return std::string(defaultValue);
  return Utf8(value.toString());
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view key, int value) {
  return Write(section, key, &value, false);
}

bool SettingsStore::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return Write(section, key, &value, true);
}

bool SettingsStore::PrepareFile() {
  if (corrupt_) {
    // Kept for the user; the store starts afresh.
    const std::string aside = path_ + ".corrupt";
    // If the rename fails, nothing is written and the corrupt file stays where it is.
    if (std::rename(path_.c_str(), aside.c_str()) != 0) return false;
    // A new QSettings over the now-missing path starts with no values.
    settings_ = std::make_unique<QSettings>(Q(path_), QSettings::IniFormat);
    corrupt_ = false;
  }
  // This runs before every write, so the permissions are narrowed again each time.
  return MakePrivateFile(path_);
}

// The value comes through an untyped pointer, and isText tells whether it points to a
// std::string_view or an int.
bool SettingsStore::Write(std::string_view section, std::string_view key, const void* value, bool isText) {
  std::lock_guard hold(lock_);
  // These rejections return before ReportOnce, so a read-only store or a bad name never reports.
  if (readOnly_ || !IsValidName(section) || !IsValidName(key)) return false;
  bool ok = PrepareFile();
  if (ok) {
    if (isText) {
      settings_->setValue(KeyOf(section, key), Q(*static_cast<const std::string_view*>(value)));
    } else {
      settings_->setValue(KeyOf(section, key), *static_cast<const int*>(value));
    }
    settings_->sync();
    ok = settings_->status() == QSettings::NoError;
  }
  if (!ok) ReportOnce();
  return ok;
}

void SettingsStore::ReportOnce() {
  if (reported_) return;
  // This is set even when no reporter is installed, so a reporter set after the first failure
  // hears of none.
  reported_ = true;
  if (reporter_) reporter_("Unable to save settings to " + path_ + "!");
}

bool SettingsStore::Contains(std::string_view section, std::string_view key) {
  std::lock_guard hold(lock_);
  return !corrupt_ && IsValidName(section) && IsValidName(key) && settings_->contains(KeyOf(section, key));
}

bool SettingsStore::HasSection(std::string_view section) {
  std::lock_guard hold(lock_);
  if (corrupt_ || !IsValidName(section)) return false;
  settings_->beginGroup(Q(section));
  // childKeys lists only the keys directly in the section, so a section holding nothing but
  // subgroups reads as empty.
  const bool any = !settings_->childKeys().isEmpty();
  settings_->endGroup();
  return any;
}

std::vector<SettingsStore::StoredValue> SettingsStore::List() {
  std::lock_guard hold(lock_);
  std::vector<StoredValue> values;
  if (corrupt_) return values;
  for (const QString& full : settings_->allKeys()) {
    const qsizetype slash = full.indexOf(QLatin1Char('/'));
    StoredValue v;
    // A key without a group lies in QSettings' general section and is listed as section "General".
    v.section = slash < 0 ? std::string("General") : Utf8(full.left(slash));
    v.key = Utf8(slash < 0 ? full : full.mid(slash + 1));
    v.value = Utf8(settings_->value(full).toString());
    values.push_back(std::move(v));
  }
  std::sort(values.begin(), values.end(), [](const StoredValue& a, const StoredValue& b) {
    return a.section != b.section ? a.section < b.section : a.key < b.key;
  });
  return values;
}

}  // namespace kestrune
