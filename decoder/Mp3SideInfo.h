// Layer III side information: reading and sanitising.
// Values that the standard forbids are made safe as they are read (see ReadMp3SideInfo), so the
// later stages never index outside their tables. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "decoder/Mp3FrameHeader.h"

namespace kestrune::mpa {

struct Mp3GranuleChannel {
  uint16_t part23Length = 0;
  uint16_t bigValues = 0;
  uint16_t globalGain = 0;
  uint16_t scalefacCompress = 0;
  uint8_t blockType = 0;    // 0 normal, 1 start, 2 short, 3 stop
  bool mixedBlock = false;  // short blocks: the two lowest subbands are long; any window-switching
                            // block: the two lowest subbands use the normal window
  uint8_t tableSelect[3] = {};
  uint8_t subblockGain[3] = {};
  uint8_t region0Count = 0;
  uint8_t region1Count = 0;
  bool preflag = false;
  bool scalefacScale = false;
  bool count1TableB = false;
  bool badTable = false;  // a forbidden Huffman table (4 or 14) was selected: spectrum is zero
};

struct Mp3SideInfo {
  uint16_t mainDataBegin = 0;
  uint8_t scfsi[2][4] = {};
  Mp3GranuleChannel gr[2][2];
};

// Reads the side information that starts at p (Mp3FrameHeader::sideInfoBytes bytes, plus
// kMp3BitReaderPad readable bytes after them). Forbidden values are made safe: big_values above
// 288 is clamped, window switching with block type 0 becomes a normal long block, tables 4 and 14
// mark the granule's spectrum as zero.
void ReadMp3SideInfo(const uint8_t* p, const Mp3FrameHeader& h, Mp3SideInfo& si);

}  // namespace kestrune::mpa
