/*
 * Keeps the simulator's users, fills the list from a colon-separated text file, and answers log-in
 * checks against it. Load parses into a fresh vector and swaps it in only once every line has
 * passed, so a failed load leaves the earlier list in place (at first the built-in demo user).
 * Lookups go through FindUser, which matches names without regard to ASCII case. Secrets are
 * compared with SameSecret.
 */
#include "tools/sim/SimUsers.h"

#include <algorithm>
#include <sstream>

#include "credentials/LoginDigest.h"
#include "tools/sim/SimInputFile.h"

namespace kestrune {

namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only ASCII A–Z, so any other byte, including those of UTF-8 letters, must match
    // exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Constant-time comparison, so a wrong digest tells nothing about how much of it was right.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

SimUsers::SimUsers() { users_.push_back(SimUser{"demo", "demo", {}}); }

Result<> SimUsers::Load(const std::string& path) {
  std::string text;
  if (Result<> read = ReadRegularFile(path, kSimTextFileLimit, text); !read) {
    return Failure{"cannot open the users file " + path + ": " + read.Reason()};
  }
  std::istringstream in(text);
  std::vector<SimUser> users;
  std::string line;
  // number counts every line read, including skipped blank and comment lines, so error messages
  // point at the file's own line.
  for (int number = 1; std::getline(in, line); ++number) {
    // Drops the carriage return of a CRLF file so that it does not end up in the password or the
    // last archive name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find(':');
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (first == std::string::npos || first == 0) {
      return Failure{where + "expected name:password[:archive,archive...]"};
    }
    SimUser user;
    user.name = line.substr(0, first);
    // The password runs up to the next colon, so it cannot contain one, and everything after that
    // colon is the archive list. An empty password is accepted.
    const size_t second = line.find(':', first + 1);
    user.password = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) {
      std::string list = line.substr(second + 1);
      size_t start = 0;
      // Splits on commas and skips empty pieces: "a,,b" yields a and b, while "ann:pw:" yields no
      // archives, which MayOpen treats as every archive.
      while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) user.archives.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    }
    if (user.name.size() > kLoginTextMaxLength || user.password.size() > kLoginTextMaxLength) {
      return Failure{where + "name and password have at most 31 bytes (the log-in dialog's limit)"};
    }
    // Duplicates are found with the same case-blind match that FindUser uses, so no listed user
    // can hide another.
    for (const SimUser& other : users) {
      if (SameNameIgnoringCase(other.name, user.name)) {
        return Failure{where + "user '" + user.name + "' is listed twice"};
      }
    }
    users.push_back(std::move(user));
  }
  users_ = std::move(users);
  return {};
}

const SimUser* SimUsers::FindUser(const std::string& name) const {
  for (const SimUser& user : users_)
    if (SameNameIgnoringCase(user.name, name)) return &user;
  return nullptr;
}

const SimUser* SimUsers::CheckDigest(const std::string& name, const std::string& digest) const {
  const SimUser* user = FindUser(name);
  if (user == nullptr || !SameSecret(MakeLoginDigest(user->name, user->password), digest)) return nullptr;
  return user;
}

const SimUser* SimUsers::CheckPassword(const std::string& name, const std::string& password) const {
  const SimUser* user = FindUser(name);
  if (user == nullptr) return nullptr;
  if (SameSecret(user->password, password) ||
      SameSecret(MakeLoginDigest(user->name, user->password), password)) {
    return user;
  }
  return nullptr;
}

bool SimUsers::MayOpen(const SimUser& user, const std::string& archive) {
  return user.archives.empty() ||
         std::find(user.archives.begin(), user.archives.end(), archive) != user.archives.end();
}

}  // namespace kestrune
