// The users the simulator knows: name, password and the archives each may open. The log-in
// request carries the login digest of name and password, so the check recomputes it.
// Failures: Load returns the file and line of the first bad line. Lookups return
// null for an unknown user. Loaded on the main thread, then read-only from any thread.
#pragma once

#include <string>
#include <vector>

#include "foundation/Result.h"

namespace kestrune {

struct SimUser {
  std::string name;
  std::string password;
  std::vector<std::string> archives;  // empty: every archive
};

class SimUsers {
 public:
  // The one user demo:demo with every archive.
  SimUsers();

  // Lines "name:password[:archive,archive...]"; empty lines and lines starting with '#' are
  // skipped. Replaces the default user.
  Result<> Load(const std::string& path);

  // The user whose login digest the request carries; null when the name is unknown or the
  // digest does not match.
  const SimUser* CheckDigest(const std::string& name, const std::string& digest) const;
  // The email-settings page: the password itself, or the login digest, is accepted.
  const SimUser* CheckPassword(const std::string& name, const std::string& password) const;

  // Whether `user` may open `archive`.
  static bool MayOpen(const SimUser& user, const std::string& archive);

  const std::vector<SimUser>& All() const { return users_; }

 private:
  const SimUser* FindUser(const std::string& name) const;

  std::vector<SimUser> users_;
};

}  // namespace kestrune
