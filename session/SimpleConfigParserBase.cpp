/*
 * Parses a small key=value text into a caller-supplied buffer and looks keys up in it. The buffer
 * holds consecutive "key=value\0" strings followed by one more '\0'. Parse checks and reads the
 * file whole, then hands its bytes to ParseText. ParseText scans entries in order and appends each
 * one through Store. A syntax error, a zero byte or a full buffer clears everything and returns
 * false, so a failed parse keeps no entries. Get walks the stored strings from the start.
 */
#include "session/SimpleConfigParserBase.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kestrune {

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Returns -1 for any non-hex character, which ParseText treats as an invalid \x escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

SimpleConfigParserBase::SimpleConfigParserBase(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
  Clear();
}

// Resets to an empty list: used_ is 0 and a leading terminator is written, so Get finds nothing. A
// zero-capacity buffer is not touched.
void SimpleConfigParserBase::Clear() {
  used_ = 0;
  if (capacity_ > 0) buffer_[0] = '\0';
}

bool SimpleConfigParserBase::Parse(const std::string& path) {
  Clear();
  std::error_code error;
  // Only a regular file of a sane size: a folder reads as nothing, and a huge file is no
  // connection file however much of it is comment.
  if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) > kMaxFileBytes ||
      error) {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a read error fails here; reaching the end of the file is expected.
  if (in.bad()) return false;
  return ParseText(text);
}

bool SimpleConfigParserBase::Store(std::string_view key, std::string_view value) {
  // An entry takes key, '=', value and its own terminator: key "Host" with value "abc" needs
  // 4+1+3+1 = 9 bytes. used_ stays at most capacity_ - 1, so the subtraction below cannot wrap.
  const size_t need = key.size() + 1 + value.size() + 1;
  // One byte stays free for the terminator that ends the list.
  if (capacity_ == 0 || need > capacity_ - 1 - used_) return false;
  char* at = buffer_ + used_;
  std::memcpy(at, key.data(), key.size());
  at[key.size()] = '=';
  std::memcpy(at + key.size() + 1, value.data(), value.size());
  at[key.size() + 1 + value.size()] = '\0';
  used_ += need;
  // Keeps the final empty string after the last entry; Get itself stops at used_.
  buffer_[used_] = '\0';
  return true;
}

bool SimpleConfigParserBase::ParseText(std::string_view text) {
  Clear();
  size_t i = 0;
  const size_t n = text.size();
  // Any error drops the entries stored so far.
  auto fail = [this] {
    Clear();
    return false;
  };
  std::string value;
  while (true) {
    // Between entries: white space and comments.
    while (i < n) {
      if (IsSpace(text[i])) {
        ++i;
      } else if (text[i] == ';') {
        while (i < n && text[i] != '\n') ++i;
      } else {
        break;
      }
    }
    // The end of the text between entries is success, which includes an empty or comment-only
    // text.
    if (i >= n) return true;
    if (!IsLetter(text[i])) return fail();
    const size_t keyStart = i;
    while (i < n && IsLetterOrDigit(text[i])) ++i;
    const std::string_view key = text.substr(keyStart, i - keyStart);
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n || text[i] != '=') return fail();
    ++i;
    while (i < n && IsSpace(text[i])) ++i;
    value.clear();
    if (i < n && text[i] == '"') {
      ++i;
      while (i < n && text[i] != '"') {
        char c = text[i++];
        if (c == '\\' && i < n) {
          c = text[i++];
          if (c == 'x') {
            const int high = i < n ? HexValue(text[i]) : -1;
            const int low = i + 1 < n ? HexValue(text[i + 1]) : -1;
            if (high < 0 || low < 0) return fail();
            c = static_cast<char>(high * 16 + low);
            i += 2;
          }
        } else if (c == '\\') {
          break;  // a backslash at the very end: the end of the file ends the value
        }
        // An escaped \x00 is caught here too, so no value holds a zero byte and Get's strlen sees
        // each entry whole.
        if (c == '\0') return fail();
        value += c;
      }
      // A missing closing quote is accepted: the value runs to the end of the text.
      if (i < n) ++i;  // the closing quote
    } else {
      // A bare value stops at white space or ';', so "a=b;c" stores "b" and the rest of the line
      // is a comment.
      while (i < n && !IsSpace(text[i]) && text[i] != ';') {
        if (text[i] == '\0') return fail();
        value += text[i++];
      }
    }
    if (!Store(key, value)) return fail();
  }
}

// Walks the entries in order, so when a key appears twice the first one wins. The pointer returned
// points into the buffer and reads differently after the next Parse or ParseText.
const char* SimpleConfigParserBase::Get(std::string_view key) const {
  size_t at = 0;
  while (at < used_) {
    const char* entry = buffer_ + at;
    const size_t length = std::strlen(entry);
    const char* equals = std::strchr(entry, '=');
    if (equals != nullptr && EqualIgnoringCase(std::string_view(entry, static_cast<size_t>(equals - entry)), key)) {
      return equals + 1;
    }
    at += length + 1;
  }
  return nullptr;
}

}  // namespace kestrune
