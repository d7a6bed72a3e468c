/*
 * Rewrites text for a terminal. Each C0 control, DEL, backslash, C1 control and byte outside valid
 * UTF-8 becomes lower-case "\xHH", and well-formed UTF-8 is copied as it is. EscapeForTerminal
 * walks the text: a byte below 0x80 is decided alone, and any higher byte goes to Utf8Length,
 * which decodes one sequence or reports that there is none.
 */
#include "tools/cli/EscapeForTerminal.h"

#include <cstdint>

namespace kestrune {

namespace {

// One byte becomes four characters: 0x1B gives "\x1b".
void Escape(std::string& out, uint8_t byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// The length of the valid UTF-8 sequence at `at` (2-4 bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF); 0 when there is none.
size_t Utf8Length(std::string_view text, size_t at, uint32_t& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint32_t min = 0;
  // Leads 0xC0 and 0xC1 can only begin overlong two-byte forms, 0xF5 and above would pass
  // U+10FFFF, and 0x80-0xBF are continuation bytes, so all of these fall to the final else and
  // return 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this check also keeps byte() inside the
  // text.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(at + i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below the 0x800 minimum, so it is overlong and refused; ED A0 80
  // decodes to 0xD800, a surrogate, and is refused too.
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x80) {
      // The backslash is escaped as well, so every "\x" in the output comes from this function.
      if (lead < 0x20 || lead == 0x7F || lead == '\\') {
        Escape(out, lead);
      } else {
        out += char(lead);
      }
      ++at;
      continue;
    }
    uint32_t codePoint = 0;
    const size_t length = Utf8Length(text, at, codePoint);
    // U+009B is the valid pair C2 9B, yet it comes out as "\xc2\x9b".
    if (length == 0 || (codePoint >= 0x80 && codePoint <= 0x9F)) {
      // Invalid UTF-8 byte by byte; a C1 control as its bytes.
      const size_t bytes = length == 0 ? 1 : length;
      for (size_t i = 0; i < bytes; ++i) Escape(out, static_cast<uint8_t>(text[at + i]));
      at += bytes;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace kestrune
