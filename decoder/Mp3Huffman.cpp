/*
 * Decodes the Huffman-coded spectral values of one granule and channel. Big-value pairs come
 * first, over up to three regions that each have their own table and optional linbits. Count-1
 * quadruples follow until endBit. DecodeSymbol walks a multi-level lookup tree using peeked bits,
 * and WithSign reads a sign bit only for non-zero magnitudes.
 */
#include "decoder/Mp3Huffman.h"

#include <algorithm>

namespace kestrune::mpa {
namespace {

// Returns the leaf entry of the next code word and consumes its bits.
inline unsigned DecodeSymbol(Mp3BitReader& br, const HuffmanTable& t) {
  unsigned bits = t.rootBits;
  // An entry with bit 15 set points to a subtable: bits 4-14 give its offset and bits 0-3 the
  // number of bits to peek next. A leaf holds its code length in bits 8-11 and the value in the
  // low byte.
  unsigned e = t.tree[br.Peek(bits)];
  while (e & 0x8000) {
    br.Skip(bits);
    bits = e & 15;
    e = t.tree[((e >> 4) & 0x7FF) + br.Peek(bits)];
  }
  br.Skip((e >> 8) & 15);
  return e;
}

// Signs are coin flips: reading them without branches saves a misprediction per value.
inline int32_t WithSign(Mp3BitReader& br, int32_t v) {
  const uint32_t present = v != 0;
  const int32_t negative = static_cast<int32_t>(br.Peek(1) & present);
  br.Skip(present);
  // With negative = 1, v ^ -1 is ~v and adding 1 gives -v; with negative = 0, v is unchanged. A
  // zero magnitude consumes no bit because present is 0.
  return (v ^ -negative) + negative;
}

}  // namespace

int DecodeMp3Spectrum(Mp3BitReader& br, size_t endBit, const Mp3GranuleChannel& g,
                      const Mp3BandTable& bands, int32_t out[576]) {
  // bigValues counts pairs, so it is doubled into lines and capped at 576.
  const int bigEnd = std::min(2 * int(g.bigValues), 576);
  int region1;
  int region2;
  if (g.blockType == 2) {
    // Region 0 covers the first three short bands (36 lines; 72 at 8 kHz), or the long part of
    // a mixed block.
    region1 = g.mixedBlock ? 36 : bands.shortBand[3] * 3;
    region2 = 576;
  } else {
    region1 = bands.longBand[std::min(g.region0Count + 1, 22)];
    region2 = bands.longBand[std::min(g.region0Count + g.region1Count + 2, 22)];
  }
  region1 = std::min(region1, bigEnd);
  // Keeps region1 <= region2 <= bigEnd, so region bounds beyond big_values leave the later regions
  // empty.
  region2 = std::clamp(region2, region1, bigEnd);
  const int regionEnd[3] = {region1, region2, bigEnd};

  int i = 0;
  for (int r = 0; r < 3; ++r) {
    const HuffmanTable& t = kBigValueTables[g.tableSelect[r]];
    const int end = regionEnd[r];
    if (t.tree == nullptr) {
      for (; i < end; ++i) out[i] = 0;
      continue;
    }
    const unsigned linbits = t.linbits;
    for (; i < end; i += 2) {
      // Stops in the middle of a region when the part 2-3 bits run out; the caller treats the
      // remaining lines as zero.
      if (br.Position() >= endBit) return i;
      const unsigned e = DecodeSymbol(br, t);
      int32_t x = (e >> 4) & 15;
      int32_t y = e & 15;
      if (linbits != 0) {
        if (x == 15) x += static_cast<int32_t>(br.Read(linbits));
        x = WithSign(br, x);
        if (y == 15) y += static_cast<int32_t>(br.Read(linbits));
        y = WithSign(br, y);
      } else {
        x = WithSign(br, x);
        y = WithSign(br, y);
      }
      out[i] = x;
      out[i + 1] = y;
    }
  }

  // i <= 572 keeps all four writes of a quadruple inside out[576].
  while (i <= 572 && br.Position() < endBit) {
    unsigned v;
    if (g.count1TableB) {
      // Table B is a fixed 4-bit code stored inverted: bits 0000 mean all four magnitudes are 1.
      v = ~br.Read(4) & 15;
    } else {
      v = DecodeSymbol(br, kCount1TableA) & 15;
    }
    int32_t q[4];
    for (int k = 0; k < 4; ++k) q[k] = WithSign(br, (v >> (3 - k)) & 1);
    // A quadruple whose sign bits ran past endBit is dropped, and i stays after the last complete
    // quadruple.
    if (br.Position() > endBit) break;
    out[i] = q[0];
    out[i + 1] = q[1];
    out[i + 2] = q[2];
    out[i + 3] = q[3];
    i += 4;
  }
  return i;
}

}  // namespace kestrune::mpa
