// The login dialog without its window: user name, password and server with the recent-server
// list, the two "Remember" boxes, the limits of the three boxes and where the focus goes.
//
// The log-in store (section "HxCli") remembers, unless the dialog is prefilled:
// - "SaveUsername" and "Username": the user name, scrambled with the fixed user-name key text;
// - "SavePassword" and "Password": the password, scrambled with the user name as key text, so
//   that it comes back only together with its user name. Remembering the password implies
//   remembering the user name;
// - "ServerCount", "Server_A"...: the 20 servers used last, the latest first (RecentList).
// Values that do not unscramble read as empty.
//
// Prefilled (user and server known, only the password asked for): the password starts empty,
// both "Remember" boxes are unchecked and disabled, the focus is in the password box, nothing
// is written and the server handed back is the one given.
//
// A link's server (LoginValues::serverOfLink): the dialog is the usual one, opened on that
// server. RememberedLogin offers what it would be filled with instead of the dialog, but only
// for a server the user has logged in to before (one of the recent servers): a link to a server
// never used gets the dialog, so that no remembered password goes to a stranger's server.
//
// The user name box turns ASCII letters to lower case (the login digest does not tell the
// cases apart); user name and password hold at most 31 characters, the server 513.
// Window thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/IDocumentHost.h"
#include "session/RecentList.h"

namespace kestrune {

class ISettings;

enum class LoginField { kUser, kPassword, kServer };

class LoginDlgModel {
 public:
  static constexpr const char* kSection = "HxCli";
  static constexpr size_t kMaxUserChars = 31;
  static constexpr size_t kMaxPasswordChars = 31;
  static constexpr size_t kMaxServerChars = 513;

  // Opens on `values` (user and server used only when prefilled) and the log-in store.
  // `userNameKey` is the key text of the remembered user name.
  LoginDlgModel(ISettings& loginStore, const LoginValues& values, std::string userNameKey);

  bool IsPrefilled() const { return prefilled_; }
  const std::string& GetUser() const { return user_; }
  const std::string& GetPassword() const { return password_; }
  // The recent servers, the one the dialog opens with at the top (empty list: no server).
  const std::vector<std::string>& GetServers() const { return servers_.Items(); }

  bool IsRememberUser() const { return rememberUser_; }
  bool IsRememberPassword() const { return rememberPassword_; }
  // The user's box is disabled while the password is remembered; both in prefilled mode.
  bool IsRememberUserEnabled() const { return !prefilled_ && !rememberPassword_; }
  bool IsRememberPasswordEnabled() const { return !prefilled_; }
  // The user's box follows its own clicks only while it is enabled.
  void SetRememberUser(bool remember);
  // Checking the password's box checks the user's box too.
  void SetRememberPassword(bool remember);

  LoginField InitialFocus() const;

  // The remembered user name and password for the link's server, when both are remembered and
  // the server is a recent one; nothing otherwise (and always when the server is no link's).
  std::optional<LoginValues> RememberedLogin() const;

  // OK with the boxes' texts: remembers what the boxes say (not when prefilled) and returns
  // the values for the document.
  LoginValues Accept(std::string_view user, std::string_view password, std::string_view server);

  // The user name box's rule: ASCII letters to lower case, at most kMaxUserChars characters.
  static std::string UserText(std::string_view text);
  // At most `maxChars` characters (UTF-8 sequences are kept whole).
  static std::string Limit(std::string_view text, size_t maxChars);

 private:
  ISettings& store_;
  std::string userNameKey_;
  bool prefilled_;
  std::string user_;
  std::string password_;
  std::string givenServer_;
  bool serverUsedBefore_ = false;  // the link's server is a recent one
  RecentList servers_{ServerListKeys()};
  bool rememberUser_ = false;
  bool rememberPassword_ = false;
};

}  // namespace kestrune
