/*
 * Maps each key-text id to its profile section, key and built-in default, then reads the value in
 * force through the application settings, falling back to that default whenever the profile gives
 * an empty text.
 */
#include "credentials/KeySettings.h"

#include "foundation/ISettings.h"

namespace kestrune {

namespace {

// Shared with the server and with files written by other installations: change only together.
constexpr KeyTextSetting kPcKeyFallback{"Keys", "PcKeyFallback", "NOVOLID"};
constexpr KeyTextSetting kUserNameKey{"Keys", "UserNameKey", "Ux5Rq"};
constexpr KeyTextSetting kEmailServiceKey{"Keys", "EmailServiceKey", "pearl"};

}  // namespace

const KeyTextSetting& KeyTextSettingOf(KeyTextId id) {
  switch (id) {
    case KeyTextId::PcKeyFallback: return kPcKeyFallback;
    case KeyTextId::UserNameKey: return kUserNameKey;
    case KeyTextId::EmailServiceKey: return kEmailServiceKey;
  }
  // A value outside the three enumerators still gets a setting: the PC key fallback's.
  return kPcKeyFallback;
}

std::string KeyText(KeyTextId id) {
  const KeyTextSetting& setting = KeyTextSettingOf(id);
  std::string text = AppSettings().GetString(setting.section, setting.key, setting.defaultValue);
  return text.empty() ? std::string(setting.defaultValue) : text;
}

}  // namespace kestrune
