// The fixed key texts of the credential scrambler. They are settings (section "Keys" of the
// application profile) so that an installation can match a server or files that use other
// values; KeyText reads them from the application profile with the built-in values as
// defaults. This is the only place that spells those defaults.
//
// Never fails: a key text always has a value. Called on the window thread.
#pragma once

#include <string>

namespace kestrune {

enum class KeyTextId {
  PcKeyFallback,    // PC key text when the machine id cannot be read (7 characters)
  UserNameKey,      // key text of the remembered user name (5 characters)
  EmailServiceKey,  // key word of the password from the email-settings service (5 letters)
};

// Where a key text lives in the application profile, and its default.
struct KeyTextSetting {
  const char* section;
  const char* key;
  const char* defaultValue;
};

const KeyTextSetting& KeyTextSettingOf(KeyTextId id);

// The key text in force: the application profile's value, or the built-in default when the
// profile has none (or an empty one).
std::string KeyText(KeyTextId id);

}  // namespace kestrune
