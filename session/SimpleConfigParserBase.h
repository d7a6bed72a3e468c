// A reader of small key=value texts (the connection-state file): one entry per line, keys of
// letters and digits starting with a letter, values quoted ("..." with \xHH and \c escapes) or
// bare (up to white space or ";"), ";" comments to the end of the line, white space between
// entries. Anything else makes the whole text invalid.
//
// Entries are kept as consecutive zero-terminated "key=value" strings in a buffer whose size
// the derived class gives; a text whose entries need more than the size minus one bytes is
// invalid. A value cannot hold a zero byte (raw or escaped): such a text is invalid too.
// Failure: Parse returns false (file unreadable or invalid) and keeps no entries.
// A plain object; one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

class SimpleConfigParserBase {
 public:
  SimpleConfigParserBase(const SimpleConfigParserBase&) = delete;
  SimpleConfigParserBase& operator=(const SimpleConfigParserBase&) = delete;

  // Larger files are refused unread.
  static constexpr size_t kMaxFileBytes = 64 * 1024;

  // Reads the regular file at `path` (bytes as they stand).
  [[nodiscard]] bool Parse(const std::string& path);
  // Reads a text already in memory.
  [[nodiscard]] bool ParseText(std::string_view text);

  // The value of the first entry whose key equals `key` without regard to (ASCII) case;
  // null when there is none.
  const char* Get(std::string_view key) const;

  // Bytes the entries take (keys, "=", values and one terminator each).
  size_t GetStoredBytes() const { return used_; }

 protected:
  // `buffer` of `capacity` bytes belongs to the derived object and outlives the parser.
  SimpleConfigParserBase(char* buffer, size_t capacity);
  ~SimpleConfigParserBase() = default;

 private:
  bool Store(std::string_view key, std::string_view value);
  void Clear();

  char* buffer_;
  size_t capacity_;
  size_t used_ = 0;
};

}  // namespace kestrune
