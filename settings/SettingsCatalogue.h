// Every setting the player keeps, with its store, type and default: the one table that the
// settings command of the command-line tool checks names against, and the ranges that counts
// read from a store are held to. Section and key names are the system's own.
// Settings of the other platform's framework that nothing here uses ("Recent File List",
// "Settings"/"PreviewPages") are not in it and are never written.
// Constant data; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

enum class SettingStore { kProfile, kLoginStore };
enum class SettingType { kNumber, kText };
// How a text is kept: as it stands, or scrambled (never shown in the clear) under the fixed
// user-name key text, under the user name stored beside it, or under this computer's key.
enum class SettingScramble { kNone, kUserNameKey, kUserName, kPcKey };

struct SettingInfo {
  const char* section;
  const char* key;  // a key ending in "###" or "@" stands for a numbered family (see Find)
  SettingType type;
  const char* defaultValue;  // "today" for the dates of the Open Archive dialog; null: see DefaultOf
  SettingScramble scramble;
};

// The entry for `section`/`key`, or null. Families: "EmailTo_###" matches "EmailTo_000" to
// "EmailTo_019", "Server_@" matches "Server_A" to "Server_T".
const SettingInfo* FindSetting(std::string_view section, std::string_view key);
// The default as text ("today" for the dialog's dates; the key texts' built-in values).
std::string DefaultOf(const SettingInfo& info);
SettingStore StoreOfSection(std::string_view section);
// Every entry, in table order.
const SettingInfo* SettingsBegin();
const SettingInfo* SettingsEnd();

// A number read from a store, held to its range: "ServerCount" and "EmailTo_Count" to 0..20;
// "DateRange" below 0 reads as 1 and above 6 as 6; an "SmtpPort" outside 1..65535 as 25 and an
// "SmtpTimeout" outside 1..3600 as 60. Others pass unchanged.
int ClampSetting(std::string_view section, std::string_view key, int value);

}  // namespace kestrune
