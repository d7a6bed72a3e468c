/*
 * Looks up each setting's entry in one constant table by section and key, where a key ending in
 * "###" or "@" stands for a numbered family. It also gives an entry's default as text, picks the
 * store a section lives in, and holds numbers read from a store to their ranges. A null default in
 * the table is filled by DefaultOf from the key-text settings, so those built-in values are kept
 * in one place.
 */
#include "settings/SettingsCatalogue.h"

#include "credentials/KeySettings.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace kestrune {

namespace {

using enum SettingType;
using enum SettingScramble;

// Order matters: FindSetting returns the first entry whose section and key pattern match, and
// SettingsBegin/SettingsEnd hand the entries out in this order. Only the three "Keys" entries have
// a null default.
constexpr SettingInfo kSettings[] = {
    {"Options", "Show", kNumber, "-1", kNone},
    {"Options", "Left", kNumber, "0", kNone},
    {"Options", "Top", kNumber, "0", kNone},
    {"Options", "Right", kNumber, "0", kNone},
    {"Options", "Bottom", kNumber, "0", kNone},
    {"Options", "PanelHeight", kNumber, "0", kNone},
    {"Options", "CueShow", kNumber, "0", kNone},
    {"Options", "CueLeft", kNumber, "-1", kNone},
    {"Options", "CueRight", kNumber, "-1", kNone},
    {"Options", "CueTop", kNumber, "-1", kNone},
    {"Options", "CueBottom", kNumber, "-1", kNone},
    {"Options", "ShowCueListOnAdd", kNumber, "1", kNone},
    {"Options", "Volume", kNumber, "100", kNone},
    {"Options", "MeterLevel", kNumber, "0", kNone},
    {"Options", "PlaybackSpeed", kNumber, "100", kNone},
    {"Options", "SkipSilence", kNumber, "0", kNone},
    {"Options", "SilenceThreshold", kNumber, "-45", kNone},
    {"Options", "DateRange", kNumber, "1", kNone},
    {"Options", "FromDate_Year", kNumber, "today", kNone},
    {"Options", "FromDate_Month", kNumber, "today", kNone},
    {"Options", "FromDate_Day", kNumber, "today", kNone},
    {"Options", "ToDate_Year", kNumber, "today", kNone},
    {"Options", "ToDate_Month", kNumber, "today", kNone},
    {"Options", "ToDate_Day", kNumber, "today", kNone},
    {"Options", "LastArchive", kText, "", kNone},
    {"Email", "SmtpServer", kText, "", kNone},
    {"Email", "SmtpPort", kNumber, "25", kNone},
    {"Email", "UseSSL", kNumber, "0", kNone},
    {"Email", "UserName", kText, "", kNone},
    {"Email", "UserPass", kText, "", kPcKey},
    {"Email", "UserPassHost", kText, "", kNone},
    {"Email", "FromName", kText, "", kNone},
    {"Email", "FromEmail", kText, "", kNone},
    {"Email", "ReplyTo", kText, "", kNone},
    {"Email", "TempFolder", kText, "", kNone},
    {"Email", "Subject", kText, "Kestrune audio email", kNone},
    {"Email", "SaveFormat", kNumber, "1", kNone},
    {"Email", "SmtpTimeout", kNumber, "60", kNone},
    {"Email", "EmailTo_Count", kNumber, "0", kNone},
    {"Email", "EmailTo_###", kText, "", kNone},
    {"File", "DefaultExtension", kText, ".mp3", kNone},
    {"Keys", "PcKeyFallback", kText, nullptr, kNone},
    {"Keys", "UserNameKey", kText, nullptr, kNone},
    {"Keys", "EmailServiceKey", kText, nullptr, kNone},
    {"HxCli", "ServerCount", kNumber, "0", kNone},
    {"HxCli", "Server_@", kText, "", kNone},
    {"HxCli", "SaveUsername", kNumber, "0", kNone},
    {"HxCli", "Username", kText, "", kUserNameKey},
    {"HxCli", "SavePassword", kNumber, "0", kNone},
    {"HxCli", "Password", kText, "", kUserName},
};

// One limit for both families and both counts, so a count of 20 covers exactly the numbers a
// family accepts.
constexpr int kMaxRecent = 20;

bool Matches(std::string_view pattern, std::string_view key) {
  if (pattern.ends_with("###")) {
    const std::string_view stem = pattern.substr(0, pattern.size() - 3);
    // The key must be the stem followed by exactly three characters: for "EmailTo_###" and
    // "EmailTo_019", the stem "EmailTo_" has 8 characters, the key has 11, and the digits "019"
    // give 19 < 20, so it matches; "EmailTo_020" gives 20 and does not, nor does "EmailTo_19".
    if (key.size() != stem.size() + 3 || !key.starts_with(stem)) return false;
    const std::string_view digits = key.substr(stem.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return false;
    return (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0') < kMaxRecent;
  }
  if (pattern.ends_with("@")) {
    const std::string_view stem = pattern.substr(0, pattern.size() - 1);
    // One capital letter counted from 'A': "Server_T" is 'A' + 19 and matches, "Server_U" is 'A' +
    // 20 and does not, and lower case never matches.
    return key.size() == stem.size() + 1 && key.starts_with(stem) && key.back() >= 'A' &&
           key.back() < 'A' + kMaxRecent;
  }
  // Any other key must equal the pattern exactly, case included.
  return pattern == key;
}

}  // namespace

const SettingInfo* FindSetting(std::string_view section, std::string_view key) {
  for (const SettingInfo& info : kSettings) {
    // Section names also compare exactly and case-sensitively; the result is null when no entry
    // matches.
    if (section == info.section && Matches(info.key, key)) return &info;
  }
  return nullptr;
}

std::string DefaultOf(const SettingInfo& info) {
  if (info.defaultValue != nullptr) return info.defaultValue;
  // The key texts keep their built-in values in one place.
  for (KeyTextId id : {KeyTextId::PcKeyFallback, KeyTextId::UserNameKey, KeyTextId::EmailServiceKey}) {
    const KeyTextSetting& setting = KeyTextSettingOf(id);
    if (std::string_view(setting.section) == info.section && std::string_view(setting.key) == info.key) {
      return setting.defaultValue;
    }
  }
  return {};
}

SettingStore StoreOfSection(std::string_view section) {
  // Only "HxCli" lives in the log-in store; every other section, unknown ones included, goes to
  // the profile.
  return section == "HxCli" ? SettingStore::kLoginStore : SettingStore::kProfile;
}

const SettingInfo* SettingsBegin() { return std::begin(kSettings); }
const SettingInfo* SettingsEnd() { return std::end(kSettings); }

int ClampSetting(std::string_view section, std::string_view key, int value) {
  if ((section == "HxCli" && key == "ServerCount") || (section == "Email" && key == "EmailTo_Count")) {
    return std::clamp(value, 0, kMaxRecent);
  }
  if (section == "Options" && key == "DateRange") {
    if (value < 0) return 1;
    if (value > 6) return 6;
  }
  // A port or time-out the mail could not use reads as its default.
  if (section == "Email" && key == "SmtpPort" && (value < 1 || value > 65535)) return 25;
  if (section == "Email" && key == "SmtpTimeout" && (value < 1 || value > 3600)) return 60;
  return value;
}

}  // namespace kestrune
