// kestrune-cli settings: the player's settings stores for users and scripts.
//   list                     every stored value, "SECTION<TAB>KEY<TAB>VALUE", sorted
//   get SECTION KEY          the value in force (stored, else the default; a number as the
//                            player reads it, followed by " (stored: TEXT)" when that differs)
//   set SECTION KEY VALUE    stores a value the player knows: numbers checked as numbers and
//                            against the range the player holds them to, the email settings
//                            by the rules of the Email Options dialog (refused with its text)
// Values the player keeps scrambled (the remembered user name and password, the SMTP password)
// are scrambled by set and shown as "(scrambled)" by list and get: they are never printed in
// the clear. Section "HxCli" is the log-in store, every other the application profile.
// Control characters and backslashes in printed values are written as \n, \t, \\ and \xHH.
// Exit 0, 1 when a value is not set or cannot be stored, 2 on a usage error.
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>

#include "credentials/KeySettings.h"
#include "credentials/TextScrambler.h"
#include "mail/EmailJob.h"
#include "mail/EmailOptionsModel.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsPaths.h"
#include "settings/SettingsStore.h"
#include "tools/cli/CliCommand.h"

namespace kestrune {

namespace {

constexpr std::string_view kName = "settings";
constexpr const char* kScrambled = "(scrambled)";

std::string Printable(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

struct Stores {
  std::string configHome = ConfigHome();
  SettingsStore profile{ProfilePath(configHome)};
  SettingsStore login{LoginStorePath(configHome)};

  SettingsStore& Of(std::string_view section) {
    return StoreOfSection(section) == SettingStore::kLoginStore ? login : profile;
  }
};

// Scrambles `plain` as the player keeps the value of `info`.
std::string Scramble(const SettingInfo& info, const std::string& plain, Stores& stores) {
  TextScrambler scrambler;
  switch (info.scramble) {
    case SettingScramble::kUserNameKey: scrambler.SetKeyText(KeyText(KeyTextId::UserNameKey)); break;
    case SettingScramble::kPcKey: scrambler.SetPcKey(); break;
    case SettingScramble::kUserName: {
      // The key is the remembered user name itself.
      TextScrambler names;
      names.SetKeyText(KeyText(KeyTextId::UserNameKey));
      std::string user;
      (void)names.Unscramble(stores.login.GetString("HxCli", "Username", ""), user);
      scrambler.SetKeyText(user);
      break;
    }
    case SettingScramble::kNone: return plain;
  }
  return scrambler.Scramble(plain);
}

int List(Stores& stores) {
  for (SettingsStore* store : {&stores.profile, &stores.login}) {
    for (const SettingsStore::StoredValue& v : store->List()) {
      const SettingInfo* info = FindSetting(v.section, v.key);
      const bool hidden = info != nullptr && info->scramble != SettingScramble::kNone && !v.value.empty();
      std::printf("%s\t%s\t%s\n", Printable(v.section).c_str(), Printable(v.key).c_str(),
                  hidden ? kScrambled : Printable(v.value).c_str());
    }
  }
  return kCliOk;
}

int Get(Stores& stores, const std::string& section, const std::string& key) {
  SettingsStore& store = stores.Of(section);
  const SettingInfo* info = FindSetting(section, key);
  if (store.Contains(section, key)) {
    const std::string value = store.GetString(section, key, "");
    const bool hidden = info != nullptr && info->scramble != SettingScramble::kNone && !value.empty();
    if (hidden) {
      std::printf("%s\n", kScrambled);
      return kCliOk;
    }
    // A number is shown as the player reads it (held to its range, the default for what is no
    // number), with the stored text after it when that reads otherwise.
    std::string inForce = value;
    if (info != nullptr && info->type == SettingType::kNumber) {
      constexpr int kNone = std::numeric_limits<int>::min();
      const int number = store.GetInt(section, key, kNone);
      inForce = number == kNone ? DefaultOf(*info) : std::to_string(number);
    }
    if (inForce == value) {
      std::printf("%s\n", Printable(value).c_str());
    } else {
      std::printf("%s (stored: %s)\n", Printable(inForce).c_str(), Printable(value).c_str());
    }
    return kCliOk;
  }
  if (info == nullptr) {
    std::fprintf(stderr, "kestrune-cli settings: %s %s is not set\n", section.c_str(), key.c_str());
    return kCliFailed;
  }
  std::printf("%s\n", Printable(DefaultOf(*info)).c_str());
  return kCliOk;
}

int Set(Stores& stores, const std::string& section, const std::string& key, const std::string& value) {
  const SettingInfo* info = FindSetting(section, key);
  if (info == nullptr) return CliUsageError(kName, "the player keeps no setting " + section + " " + key);
  SettingsStore& store = stores.Of(section);
  std::string error;
  store.SetFailureReporter([&error](const std::string& message) { error = message; });
  bool ok = false;
  // Values the Email Options dialog would refuse are refused with its text.
  if (section == kEmailSection) {
    const std::string_view refused = CheckEmailSettingText(key, value);
    if (!refused.empty()) return CliUsageError(kName, refused);
  }
  if (info->type == SettingType::kNumber) {
    int number = 0;
    const auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (problem != std::errc() || end != value.data() + value.size()) {
      return CliUsageError(kName, section + " " + key + " expects a number, not '" + value + "'");
    }
    const int used = ClampSetting(section, key, number);
    if (used != number) {
      return CliUsageError(
          kName, section + " " + key + " cannot be " + value + ": the player would use " + std::to_string(used));
    }
    ok = store.WriteInt(section, key, number);
  } else {
    ok = store.WriteString(section, key, Scramble(*info, value, stores));
  }
  if (!ok) {
    std::fprintf(stderr, "%s\n", error.empty() ? ("Unable to save settings to " + store.GetPath() + "!").c_str()
                                               : error.c_str());
    return kCliFailed;
  }
  return kCliOk;
}

int RunSettings(std::span<const std::string> args) {
  if (args.empty()) return CliUsageError(kName, "missing list, get or set");
  const std::string& verb = args[0];
  Stores stores;
  // The key texts of the scrambler come from this profile too.
  SetAppSettings(&stores.profile);
  int result = kCliUsage;
  if (verb == "list" && args.size() == 1) {
    result = List(stores);
  } else if (verb == "get" && args.size() == 3) {
    result = Get(stores, args[1], args[2]);
  } else if (verb == "set" && args.size() == 4) {
    result = Set(stores, args[1], args[2], args[3]);
  } else {
    result = CliUsageError(kName, "expected list, get SECTION KEY or set SECTION KEY VALUE");
  }
  SetAppSettings(nullptr);
  return result;
}

const CliCommandRegistration kReg{CliCommand{
    kName, "list | get SECTION KEY | set SECTION KEY VALUE",
    "read and write the player's settings (in $XDG_CONFIG_HOME/Halvex Systems); scrambled values are scrambled "
    "on set and shown as (scrambled); get shows the value in force (a number as the player reads it, the stored "
    "text after it when that differs); set refuses what the player would not use (the Email Options dialog's "
    "rules, number ranges)",
    &RunSettings}};

}  // namespace

}  // namespace kestrune
