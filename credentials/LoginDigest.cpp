#include "credentials/LoginDigest.h"

#include "credentials/Ripemd160.h"

namespace kestrune {

namespace {

// Both shared with the server.
constexpr std::string_view kDigestWord = "qU1nt4rL";
constexpr std::string_view kDigestTable =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz__";
static_assert(kDigestWord.size() == 8 && kDigestTable.size() == 64);

std::string LowerPrefix(std::string_view text) {
  std::string lower(text.substr(0, kLoginTextMaxLength));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::string_view LoginDigestTable() { return kDigestTable; }

std::string MakeLoginDigest(std::string_view user, std::string_view password) {
  Ripemd160 hash;
  hash.Update(kDigestWord);
  hash.Update(LowerPrefix(user));
  hash.Update(LowerPrefix(password));
  const Ripemd160::Words h = hash.FinalWords();

  // Six bits per character from the little-endian bit string h0..h4; 26 characters use bits
  // 0..155, and the last one takes the four top bits of h4 with the two low bits of h2 above them.
  std::string digest;
  digest.reserve(kLoginDigestLength);
  for (unsigned k = 0; k < 26; ++k) {
    const unsigned bit = 6 * k;
    const unsigned word = bit / 32;
    const unsigned shift = bit % 32;
    std::uint64_t pair = h[word];
    if (word + 1 < h.size()) pair |= std::uint64_t(h[word + 1]) << 32;
    digest += kDigestTable[(pair >> shift) & 63];
  }
  digest += kDigestTable[(h[4] >> 28) + 16 * (h[2] & 3)];
  return digest;
}

}  // namespace kestrune
