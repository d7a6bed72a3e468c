/*
 * Holds the login dialog's state. A prefilled login takes its user and server as given. Otherwise
 * the remember flags, user and password are read from the settings section, with the user
 * unscrambled by userNameKey_ and the password by the user name. It loads the recent servers,
 * notes whether the given server appears among them, and promotes the server to show. The setters
 * keep the rule that remembering the password implies remembering the user. Accept normalizes the
 * entered text and, unless prefilled, writes the remembered values or blanks them, then saves the
 * server list.
 */
#include "session/LoginDlgModel.h"

#include "credentials/TextScrambler.h"
#include "foundation/ISettings.h"
#include "session/MomentLink.h"

namespace kestrune {

namespace {

constexpr const char* kSaveUsername = "SaveUsername";
constexpr const char* kUsername = "Username";
constexpr const char* kSavePassword = "SavePassword";
constexpr const char* kPassword = "Password";

std::string Unscrambled(std::string_view keyText, const std::string& scrambled) {
  TextScrambler scrambler;
  scrambler.SetKeyText(keyText);
  std::string plain;
  // A stored value that fails to unscramble yields an empty string.
  if (!scrambler.Unscramble(scrambled, plain)) return {};
  return plain;
}

std::string Scrambled(std::string_view keyText, std::string_view plain) {
  TextScrambler scrambler;
  scrambler.SetKeyText(keyText);
  return scrambler.Scramble(plain);
}

}  // namespace

LoginDlgModel::LoginDlgModel(ISettings& loginStore, const LoginValues& values, std::string userNameKey)
    : store_(loginStore), userNameKey_(std::move(userNameKey)), prefilled_(values.prefilled) {
  std::string server;
  if (prefilled_) {
    user_ = UserText(values.user);
    givenServer_ = values.server;
    server = Limit(values.server, kMaxServerChars);
  } else {
    rememberUser_ = store_.GetInt(kSection, kSaveUsername, 0) != 0;
    rememberPassword_ = store_.GetInt(kSection, kSavePassword, 0) != 0;
    // The same rule as SetRememberPassword applies: a remembered password implies a remembered
    // user.
    if (rememberPassword_) rememberUser_ = true;
    if (rememberUser_) user_ = UserText(Unscrambled(userNameKey_, store_.GetString(kSection, kUsername, "")));
    if (rememberPassword_) {
      // The key is the lowercased, limited user name, which matches Accept scrambling the password
      // with values.user.
      password_ = Limit(Unscrambled(user_, store_.GetString(kSection, kPassword, "")), kMaxPasswordChars);
    }
    if (values.serverOfLink) {
      givenServer_ = values.server;
      server = Limit(values.server, kMaxServerChars);
    }
  }
  servers_.Load(store_);
  for (const std::string& recent : servers_.Items()) {
    // An empty given server never counts as used before.
    serverUsedBefore_ = serverUsedBefore_ || (!givenServer_.empty() && SameServerAddress(recent, givenServer_));
  }
  servers_.Promote(server);
}

void LoginDlgModel::SetRememberUser(bool remember) {
  // The change is ignored while remembering the user is not enabled.
  if (IsRememberUserEnabled()) rememberUser_ = remember;
}

void LoginDlgModel::SetRememberPassword(bool remember) {
  if (!IsRememberPasswordEnabled()) return;
  rememberPassword_ = remember;
  if (remember) rememberUser_ = true;
}

LoginField LoginDlgModel::InitialFocus() const {
  // With both user and password remembered, focus goes to the server field; with the user alone
  // remembered, to the password.
  if (prefilled_) return LoginField::kPassword;
  if (!rememberUser_) return LoginField::kUser;
  if (rememberPassword_) return LoginField::kServer;
  return LoginField::kPassword;
}

std::optional<LoginValues> LoginDlgModel::RememberedLogin() const {
  // All four conditions must hold; the returned values keep prefilled and serverOfLink false.
  if (prefilled_ || !serverUsedBefore_ || !rememberPassword_ || user_.empty()) return std::nullopt;
  LoginValues values;
  values.user = user_;
  values.password = password_;
  values.server = givenServer_;
  return values;
}

LoginValues LoginDlgModel::Accept(std::string_view user, std::string_view password, std::string_view server) {
  LoginValues values;
  values.user = UserText(user);
  values.password = Limit(password, kMaxPasswordChars);
  values.prefilled = prefilled_;
  if (prefilled_) {
    // A prefilled login keeps the given server uncut and writes nothing to the store.
    values.server = givenServer_;
    return values;
  }
  values.server = Limit(server, kMaxServerChars);
  // The store reports a write it cannot keep itself; the log-in goes on either way.
  if (rememberUser_) {
    (void)store_.WriteString(kSection, kUsername, Scrambled(userNameKey_, values.user));
    (void)store_.WriteInt(kSection, kSaveUsername, 1);
  } else {
    (void)store_.WriteString(kSection, kUsername, "");
    (void)store_.WriteInt(kSection, kSaveUsername, 0);
  }
  // The password is scrambled with the entered user name, the same key the constructor uses to
  // read it back.
  if (rememberPassword_) {
    (void)store_.WriteString(kSection, kPassword, Scrambled(values.user, values.password));
    (void)store_.WriteInt(kSection, kSavePassword, 1);
  } else {
    (void)store_.WriteString(kSection, kPassword, "");
    (void)store_.WriteInt(kSection, kSavePassword, 0);
  }
  // The entered server moves to the top of the recent list before the list is saved.
  servers_.Promote(values.server);
  (void)servers_.Save(store_);
  return values;
}

std::string LoginDlgModel::UserText(std::string_view text) {
  // The text is limited first; lowercasing changes no byte count, and only ASCII letters change,
  // so UTF-8 sequences (bytes 0x80 and up) stay intact.
  std::string lower = Limit(text, kMaxUserChars);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string LoginDlgModel::Limit(std::string_view text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a UTF-8 sequence starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // For example, "héllo" with maxChars 2 has bytes h, C3, A9, l; at the byte for l the count
      // is already 2, so "hé" is returned. A cut never lands inside a sequence, and maxChars 0
      // gives an empty string.
      if (chars == maxChars) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

}  // namespace kestrune
