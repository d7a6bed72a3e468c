// The text scrambler that keeps short credentials out of plain sight: the remembered user name
// and password in the log-in store, the login digest in a connection-state file, and the
// password that the email-settings service returns. Each byte is XORed with a 20-byte key (the
// RIPEMD-160 of a key text) and written as two characters of a 16-character table, low half
// first, so a scrambled text is twice as long as the plain one.
//
// Failure: Scramble fails only when the output buffer is too small; Unscramble also fails on an
// odd length or a character outside the table. On failure the output is the empty text. Bytes
// that unscramble to control characters (the sign of a wrong key) come out as "?"; bytes from
// 0x80 up stay, as they are parts of UTF-8 characters. Not thread-safe; each use makes its own
// scrambler (window thread).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

class TextScrambler {
 public:
  // Key from the RIPEMD-160 of text; a null text counts as empty. The key of a new scrambler
  // is that of the empty text.
  TextScrambler();
  void SetKeyText(const char* text);
  void SetKeyText(std::string_view text);
  // Key from the PC key text (see PcKey.h).
  void SetPcKey();

  // Buffer forms: plain and scrambled are zero-terminated (null counts as empty); out must hold
  // twice the plain length plus one for Scramble, half the scrambled length plus one for
  // Unscramble. A too-small buffer fails and leaves out empty (when it has room for that).
  // Pass a char array, or a pointer with its size.
  template <std::size_t N>
  [[nodiscard]] bool Scramble(const char* plain, char (&out)[N]) const {
    return Scramble(plain, out, N);
  }
  template <std::size_t N>
  [[nodiscard]] bool Unscramble(const char* scrambled, char (&out)[N]) const {
    return Unscramble(scrambled, out, N);
  }
  [[nodiscard]] bool Scramble(const char* plain, char* out, std::size_t outSize) const;
  [[nodiscard]] bool Unscramble(const char* scrambled, char* out, std::size_t outSize) const;

  // String forms over every byte of the view.
  std::string Scramble(std::string_view plain) const;
  [[nodiscard]] bool Unscramble(std::string_view scrambled, std::string& out) const;

  // The 16 characters a scrambled text is written with.
  static std::string_view Table();

 private:
  std::array<std::uint8_t, 20> key_{};
};

}  // namespace kestrune
