#include "credentials/TextScrambler.h"

#include <cstring>

#include "credentials/PcKey.h"
#include "credentials/Ripemd160.h"

namespace kestrune {

namespace {

// Shared with files written by other installations and with the email-settings service.
constexpr std::string_view kScrambleTable = "A7K3M9P2R5T8W4X6";
static_assert(kScrambleTable.size() == 16);

int TablePosition(char c) {
  const std::size_t pos = kScrambleTable.find(c);
  return pos == std::string_view::npos ? -1 : int(pos);
}

// Control characters mean the key was not the one the text was scrambled with. Bytes from 0x80
// up are kept: they are parts of UTF-8 characters in names and passwords.
char Shown(std::uint8_t x) { return x < 0x20 || x == 0x7F ? '?' : char(x); }

std::string_view ViewOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// Writes text and its terminating zero into out; false (out emptied if possible) when too small.
bool CopyOut(const std::string& text, char* out, std::size_t outSize) {
  if (out == nullptr || outSize < text.size() + 1) {
    if (out != nullptr && outSize != 0) out[0] = '\0';
    return false;
  }
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

}  // namespace

TextScrambler::TextScrambler() { SetKeyText(std::string_view()); }

void TextScrambler::SetKeyText(const char* text) { SetKeyText(ViewOf(text)); }

void TextScrambler::SetKeyText(std::string_view text) { key_ = Ripemd160::Hash(text); }

void TextScrambler::SetPcKey() { SetKeyText(PcKeyText()); }

std::string_view TextScrambler::Table() { return kScrambleTable; }

std::string TextScrambler::Scramble(std::string_view plain) const {
  std::string out;
  out.reserve(2 * plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const std::uint8_t x = std::uint8_t(plain[i]) ^ key_[i % key_.size()];
    out += kScrambleTable[x & 15];
    out += kScrambleTable[x >> 4];
  }
  return out;
}

bool TextScrambler::Unscramble(std::string_view scrambled, std::string& out) const {
  out.clear();
  if (scrambled.size() % 2 != 0) return false;
  std::string plain;
  plain.reserve(scrambled.size() / 2);
  for (std::size_t i = 0; i < scrambled.size() / 2; ++i) {
    const int low = TablePosition(scrambled[2 * i]);
    const int high = TablePosition(scrambled[2 * i + 1]);
    if (low < 0 || high < 0) return false;
    plain += Shown(std::uint8_t(high * 16 + low) ^ key_[i % key_.size()]);
  }
  out = std::move(plain);
  return true;
}

bool TextScrambler::Scramble(const char* plain, char* out, std::size_t outSize) const {
  return CopyOut(Scramble(ViewOf(plain)), out, outSize);
}

bool TextScrambler::Unscramble(const char* scrambled, char* out, std::size_t outSize) const {
  std::string plain;  // stays empty when the text does not unscramble
  const bool unscrambled = Unscramble(ViewOf(scrambled), plain);
  return CopyOut(plain, out, outSize) && unscrambled;
}

}  // namespace kestrune
