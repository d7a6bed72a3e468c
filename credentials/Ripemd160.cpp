/*
 * Implements RIPEMD-160 as a streaming hash. Update gathers bytes into the 64-byte block_ and runs
 * Compress on each full block, which folds it into the five chaining words h_. FinalWords pads the
 * message, appends its bit length and then calls Init, so the object is ready for the next
 * message. The static helpers wrap that cycle for one-shot use, or turn the words into
 * little-endian bytes or hex.
 */
#include "credentials/Ripemd160.h"

#include <algorithm>
#include <cstring>

#include "foundation/ByteReader.h"
#include "foundation/ByteWriter.h"

namespace kestrune {

namespace {

// Message word used by each of the 80 steps, left and right line.
constexpr std::uint8_t kWordLeft[80] = {
    0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  //
    7, 4,  13, 1,  10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,   //
    3, 10, 14, 4,  9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,  //
    1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2,   //
    4, 0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr std::uint8_t kWordRight[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,  //
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,   //
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,  //
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,  //
    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
// Left-rotation amounts.
constexpr std::uint8_t kShiftLeft[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,   //
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,  //
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,   //
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,  //
    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr std::uint8_t kShiftRight[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,   //
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,  //
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,   //
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,   //
    8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
// Additive constants per round of 16 steps.
constexpr std::uint32_t kAddLeft[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr std::uint32_t kAddRight[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};

// n here is always a shift-table value (5..15) or 10, so neither shift amount reaches 32.
constexpr std::uint32_t Rol(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// The five boolean functions; the left line uses them in order 0..4, the right line 4..0.
constexpr std::uint32_t F(unsigned round, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // round is j / 16, so 0..4, and the right line passes 4 - round, also 0..4; the default case is
  // therefore round 4.
  switch (round) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
  }
}

}  // namespace

void Ripemd160::Init() {
  h_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  fill_ = 0;
  totalBytes_ = 0;
}

void Ripemd160::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  totalBytes_ += size;
  // A partly filled block is topped up first, and if the new bytes still do not fill it nothing is
  // compressed. Example: fill_ 60 and size 10 take 4, compress, and leave 6 for the steps below.
  if (fill_ != 0) {
    const std::size_t take = std::min(size, kBlockBytes - fill_);
    std::memcpy(block_.data() + fill_, bytes, take);
    fill_ += take;
    bytes += take;
    size -= take;
    if (fill_ < kBlockBytes) return;
    Compress(block_.data());
    fill_ = 0;
  }
  // Whole blocks are compressed straight from the caller's buffer without being copied into
  // block_.
  for (; size >= kBlockBytes; bytes += kBlockBytes, size -= kBlockBytes) Compress(bytes);
  if (size != 0) {
    std::memcpy(block_.data(), bytes, size);
    fill_ = size;
  }
}

Ripemd160::Words Ripemd160::FinalWords() {
  // MD-style completion: a 1 bit, zeros up to 56 mod 64, then the bit length little-endian.
  const std::uint64_t bitLength = totalBytes_ * 8;
  // Only the first pad byte is 0x80; the rest are zero.
  static constexpr std::uint8_t kPad[kBlockBytes] = {0x80};
  // Padding ends the data 8 bytes short of a block boundary. Example: fill_ 50 pads 6 bytes; fill_
  // 60 pads 60, so 120 bytes plus the 8-byte length fill two blocks.
  const std::size_t padBytes = fill_ < 56 ? 56 - fill_ : 120 - fill_;
  Update(kPad, padBytes);
  std::uint8_t length[8];
  ByteWriter lengthOut(length, sizeof length);
  lengthOut.U64(bitLength);
  Update(length, sizeof length);
  // Copied before Init, which resets h_ for the next message.
  const Words result = h_;
  Init();
  return result;
}

Ripemd160::Bytes Ripemd160::Final() { return ToBytes(FinalWords()); }

void Ripemd160::Compress(const std::uint8_t* block) {
  std::uint32_t x[16];
  ByteReader in(block, kBlockBytes);
  for (std::uint32_t& word : x) word = in.U32();

  // Two parallel lines start from the same chaining words and run 80 steps each, five rounds of
  // 16.
  std::uint32_t al = h_[0], bl = h_[1], cl = h_[2], dl = h_[3], el = h_[4];
  std::uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
  for (unsigned j = 0; j < 80; ++j) {
    const unsigned round = j / 16;
    std::uint32_t t = Rol(al + F(round, bl, cl, dl) + x[kWordLeft[j]] + kAddLeft[round],
                          kShiftLeft[j]) + el;
    al = el;
    el = dl;
    dl = Rol(cl, 10);
    cl = bl;
    bl = t;
    t = Rol(ar + F(4 - round, br, cr, dr) + x[kWordRight[j]] + kAddRight[round],
            kShiftRight[j]) + er;
    ar = er;
    er = dr;
    dr = Rol(cr, 10);
    cr = br;
    br = t;
  }
  // Each new chaining word adds one neighbouring old word to one left and one right register; t
  // holds the new h0 because h_[0] is still needed for h_[4].
  const std::uint32_t t = h_[1] + cl + dr;
  h_[1] = h_[2] + dl + er;
  h_[2] = h_[3] + el + ar;
  h_[3] = h_[4] + al + br;
  h_[4] = h_[0] + bl + cr;
  h_[0] = t;
}

Ripemd160::Bytes Ripemd160::Hash(std::string_view data) { return ToBytes(HashWords(data)); }

// A fresh object, so no state from any other message is involved.
Ripemd160::Words Ripemd160::HashWords(std::string_view data) {
  Ripemd160 hash;
  hash.Update(data);
  return hash.FinalWords();
}

// The words are written in turn, h0 first, giving the 20 digest bytes.
Ripemd160::Bytes Ripemd160::ToBytes(const Words& words) {
  Bytes bytes{};
  ByteWriter out(bytes.data(), bytes.size());
  for (const std::uint32_t word : words) out.U32(word);
  return bytes;
}

std::string Ripemd160::ToHex(const Bytes& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (std::uint8_t b : digest) {
    // High nibble first, so each byte gives its two digits in reading order.
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace kestrune
