// A list of recently used texts kept in a settings store, most recent first: the login
// dialog's servers ("HxCli": "ServerCount", "Server_A", "Server_B"...) and the Email Cue List
// Audio dialog's recipients ("Email": "EmailTo_Count", "EmailTo_000", "EmailTo_001"...).
//
// Load reads at most `maximum` keys and keeps the non-empty values in order. Promote puts a
// text at the top, taking out the entry that equals it (ASCII letters compared without regard
// to case), so a text is listed once and others that merely begin with it stay. Save writes
// the count and the first entries, at most `maximum`.
//
// A plain value; window thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

class ISettings;

struct RecentListKeys {
  enum class Numbering {
    kLetter,   // PREFIX_A, PREFIX_B, ... ('A' + index)
    kDecimal,  // PREFIX_000, PREFIX_001, ... (three digits)
  };
  std::string section;
  std::string countKey;
  std::string prefix;
  Numbering numbering = Numbering::kDecimal;
  size_t maximum = 20;

  std::string EntryKey(size_t index) const;
};

// The login dialog's servers and the mail dialog's recipients, 20 of each.
RecentListKeys ServerListKeys();
RecentListKeys RecipientListKeys();

class RecentList {
 public:
  explicit RecentList(RecentListKeys keys) : keys_(std::move(keys)) {}

  void Load(ISettings& settings);
  // Puts `text` at the top (nothing for an empty text).
  void Promote(std::string_view text);
  // False when a value could not be written (the store reports that itself).
  [[nodiscard]] bool Save(ISettings& settings) const;

  const std::vector<std::string>& Items() const { return items_; }
  const RecentListKeys& Keys() const { return keys_; }

 private:
  RecentListKeys keys_;
  std::vector<std::string> items_;
};

}  // namespace kestrune
