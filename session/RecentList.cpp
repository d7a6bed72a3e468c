/*
 * Reads, reorders and writes a most-recent-first list of texts under keys from RecentListKeys: the
 * prefix, "_" and either a letter or a three-digit number. Load rebuilds the list from the store,
 * Promote reorders it in memory, and Save writes it back.
 */
#include "session/RecentList.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ISettings.h"

namespace kestrune {

namespace {

// Only ASCII A–Z are folded; every other byte must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace

std::string RecentListKeys::EntryKey(size_t index) const {
  // Index 0 gives "Server_A" and index 2 gives "Server_C"; a maximum of 20 keeps the letters
  // within A–T.
  if (numbering == Numbering::kLetter) return prefix + "_" + static_cast<char>('A' + index);
  char number[16];
  // Precision 3 zero-pads the number: index 7 gives "EmailTo_007".
  std::snprintf(number, sizeof number, "%3.3zu", index);
  return prefix + "_" + number;
}

RecentListKeys ServerListKeys() {
  return RecentListKeys{"HxCli", "ServerCount", "Server", RecentListKeys::Numbering::kLetter, 20};
}

RecentListKeys RecipientListKeys() {
  return RecentListKeys{"Email", "EmailTo_Count", "EmailTo", RecentListKeys::Numbering::kDecimal, 20};
}

void RecentList::Load(ISettings& settings) {
  items_.clear();
  const int stored = settings.GetInt(keys_.section, keys_.countKey, 0);
  // A negative stored count reads as 0, and one above the maximum is cut to it.
  const size_t count = std::min(static_cast<size_t>(std::max(stored, 0)), keys_.maximum);
  for (size_t i = 0; i < count; ++i) {
    std::string value = settings.GetString(keys_.section, keys_.EntryKey(i), "");
    // Empty values are skipped, so later entries move up and the next Save writes a smaller count.
    if (!value.empty()) items_.push_back(std::move(value));
  }
}

void RecentList::Promote(std::string_view text) {
  if (text.empty()) return;
  const auto same = std::find_if(items_.begin(), items_.end(),
                                 [text](const std::string& item) { return EqualIgnoringCase(item, text); });
  // Only the first match is taken out, so a duplicate already present in the stored list stays.
  if (same != items_.end()) items_.erase(same);
  // The list may grow past the maximum here; Save writes only the first `maximum` entries.
  items_.insert(items_.begin(), std::string(text));
}

bool RecentList::Save(ISettings& settings) const {
  const size_t count = std::min(items_.size(), keys_.maximum);
  bool ok = settings.WriteInt(keys_.section, keys_.countKey, static_cast<int>(count));
  for (size_t i = 0; i < count; ++i) {
    // The write comes before `&& ok`, so every entry is still written after an earlier failure.
    ok = settings.WriteString(keys_.section, keys_.EntryKey(i), items_[i]) && ok;
  }
  return ok;
}

}  // namespace kestrune
