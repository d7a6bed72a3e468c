// Layer III Huffman decoding of the spectral values of one granule and channel.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/Mp3BandTables.h"
#include "decoder/Mp3BitReader.h"
#include "decoder/Mp3SideInfo.h"

namespace kestrune::mpa {

// A decoding table (layout of the entries: tools/codegen/gen_mp3_huffman.py).
struct HuffmanTable {
  const uint16_t* tree;  // nullptr: the table has no code words
  uint8_t rootBits;
  uint8_t linbits;
};

extern const HuffmanTable kBigValueTables[32];
extern const HuffmanTable kCount1TableA;

// Decodes the spectrum from the reader's position up to endBit into out. Returns the number of
// lines written (0-576); lines from there on are zero and not written. A count-1 quadruple that
// runs past endBit is dropped, as are values past endBit.
int DecodeMp3Spectrum(Mp3BitReader& br, size_t endBit, const Mp3GranuleChannel& g,
                      const Mp3BandTable& bands, int32_t out[576]);

}  // namespace kestrune::mpa
