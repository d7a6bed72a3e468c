/*
 * Reads the scale factors of one granule and channel through BoundedReader, which returns 0 and
 * parks the reader at endBit once a read would pass it. MPEG-1 uses two field widths taken from
 * scalefac_compress and may keep granule 0's long factors through scfsi. The low-rate versions
 * derive up to four widths and a partition layout from scalefac_compress and the intensity flag.
 * They also record, for each band, the largest value its field can hold, which the stereo stage
 * uses.
 */
#include "decoder/Mp3ScaleFactors.h"

#include <algorithm>
#include <iterator>

namespace kestrune::mpa {
namespace {

// Bits of the two scale-factor groups by scalefac_compress (MPEG-1).
const uint8_t kSlen[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

// Scale factors per partition in the low-rate versions: [layout][long, short, mixed][partition].
const uint8_t kLsfPartition[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

class BoundedReader {
 public:
  BoundedReader(Mp3BitReader& br, size_t endBit) : br_(br), end_(endBit) {}
  uint8_t Read(unsigned bits) {
    if (bits == 0) return 0;
    if (br_.Position() + bits > end_) {
      // On overrun the position moves to endBit, and never backward, so every later read also
      // returns 0.
      br_.SetPosition(std::max(br_.Position(), end_));
      return 0;
    }
    return static_cast<uint8_t>(br_.Read(bits));
  }

 private:
  Mp3BitReader& br_;
  size_t end_;
};

void ReadMpeg1(BoundedReader& in, Mp3GranuleChannel& g, const uint8_t scfsi[4], int gr,
               Mp3ScaleFactors& sf) {
  const unsigned slen1 = kSlen[0][g.scalefacCompress & 15];
  const unsigned slen2 = kSlen[1][g.scalefacCompress & 15];
  if (g.blockType == 2) {
    int firstShort = 0;
    if (g.mixedBlock) {
      // A mixed block sends long bands 0-7 and then short bands 3-11.
      for (int b = 0; b < 8; ++b) sf.longSf[b] = in.Read(slen1);
      firstShort = 3;
    }
    for (int b = firstShort; b < 12; ++b) {
      // Short bands 0-5 use slen1 and bands 6-11 use slen2.
      const unsigned bits = b < 6 ? slen1 : slen2;
      for (int w = 0; w < 3; ++w) sf.shortSf[b][w] = in.Read(bits);
    }
    for (int w = 0; w < 3; ++w) sf.shortSf[12][w] = 0;
  } else {
    static const uint8_t kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
      // The scfsi groups are bands 0-5, 6-10, 11-15 and 16-20. In granule 1 a set bit skips the
      // group, so granule 0's values already in sf stay.
      if (gr == 1 && scfsi[group]) continue;
      const unsigned bits = group < 2 ? slen1 : slen2;
      for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b)
        sf.longSf[b] = in.Read(bits);
    }
    sf.longSf[21] = 0;
  }
  std::fill(std::begin(sf.longIllegal), std::end(sf.longIllegal), uint8_t{7});
  std::fill(std::begin(sf.shortIllegal), std::end(sf.shortIllegal), uint8_t{7});
}

void ReadLowRate(BoundedReader& in, Mp3GranuleChannel& g, bool intensityRight,
                 Mp3ScaleFactors& sf) {
  unsigned slen[4] = {0, 0, 0, 0};
  int layout = 0;
  unsigned c = g.scalefacCompress;
  if (!intensityRight) {
    if (c < 400) {
      // Layout 0 packs the widths in bases 5 and 4. For c = 250: c >> 4 = 15 gives widths 3 and 0,
      // then (250 & 15) >> 2 = 2 and 250 & 3 = 2.
      slen[0] = (c >> 4) / 5;
      slen[1] = (c >> 4) % 5;
      slen[2] = (c & 15) >> 2;
      slen[3] = c & 3;
      layout = 0;
    } else if (c < 500) {
      c -= 400;
      slen[0] = (c >> 2) / 5;
      slen[1] = (c >> 2) % 5;
      slen[2] = c & 3;
      layout = 1;
    } else {
      c -= 500;
      slen[0] = c / 3;
      slen[1] = c % 3;
      layout = 2;
      // This layout implies preflag; the low-rate side information has no preflag bit.
      g.preflag = true;
    }
  } else {
    // The right channel of an intensity frame decodes half of scalefac_compress. Its low bit is
    // used by the stereo stage to choose the intensity ratio.
    c >>= 1;
    if (c < 180) {
      slen[0] = c / 36;
      slen[1] = (c % 36) / 6;
      slen[2] = (c % 36) % 6;
      layout = 3;
    } else if (c < 244) {
      c -= 180;
      slen[0] = (c & 63) >> 4;
      slen[1] = (c & 15) >> 2;
      slen[2] = c & 3;
      layout = 4;
    } else {
      c -= 244;
      slen[0] = c / 3;
      slen[1] = c % 3;
      layout = 5;
    }
  }
  // kind is 0 for long, 1 for short and 2 for mixed blocks, and selects the partition row.
  const int kind = g.blockType == 2 ? (g.mixedBlock ? 2 : 1) : 0;
  const uint8_t* counts = kLsfPartition[layout][kind];

  // Scale factors arrive in band order: long bands first (all of them for long blocks, 0-5 for
  // mixed blocks), then short bands window by window.
  int longBand = 0;
  // In a mixed block the short factors start at band 3, after six long bands.
  int shortBand = kind == 2 ? 3 : 0;
  int window = 0;
  int longCount = kind == 0 ? 21 : (kind == 2 ? 6 : 0);
  for (int part = 0; part < 4; ++part) {
    const unsigned bits = slen[part];
    // The illegal value is all ones at the field width: slen 3 gives 7. slen 0 gives 0, so a band
    // sent with no bits reads 0, which equals its illegal value.
    const uint8_t illegal = static_cast<uint8_t>((1u << bits) - 1);
    for (int i = 0; i < counts[part]; ++i) {
      const uint8_t v = in.Read(bits);
      // Long factors are filled first; once longCount is reached, values go to the short bands,
      // three windows per band.
      if (longBand < longCount) {
        sf.longSf[longBand] = v;
        sf.longIllegal[longBand] = illegal;
        ++longBand;
      } else if (shortBand < 12) {
        sf.shortSf[shortBand][window] = v;
        sf.shortIllegal[shortBand] = illegal;
        if (++window == 3) {
          window = 0;
          ++shortBand;
        }
      }
    }
  }
  // Unsent bands get factor 0 and illegal value 0, so the stereo stage rejects their zero
  // position.
  for (int b = longBand; b < 22; ++b) {
    sf.longSf[b] = 0;
    sf.longIllegal[b] = 0;
  }
  for (int b = shortBand; b < 13; ++b) {
    for (int w = 0; w < 3; ++w) sf.shortSf[b][w] = 0;
    sf.shortIllegal[b] = 0;
  }
}

}  // namespace

void ReadMp3ScaleFactors(Mp3BitReader& br, size_t endBit, const Mp3FrameHeader& h,
                         Mp3GranuleChannel& g, const uint8_t scfsi[4], int gr, bool intensityRight,
                         Mp3ScaleFactors& sf) {
  BoundedReader in(br, endBit);
  if (h.lsf) {
    ReadLowRate(in, g, intensityRight, sf);
  } else {
    ReadMpeg1(in, g, scfsi, gr, sf);
  }
}

}  // namespace kestrune::mpa
