#include "decoder/Mp3SideInfo.h"

#include "decoder/Mp3BitReader.h"

namespace kestrune::mpa {

void ReadMp3SideInfo(const uint8_t* p, const Mp3FrameHeader& h, Mp3SideInfo& si) {
  Mp3BitReader br(p, 0);
  const int nch = h.channels;
  if (h.lsf) {
    si.mainDataBegin = static_cast<uint16_t>(br.Read(8));
    br.Skip(nch == 1 ? 1 : 2);
  } else {
    si.mainDataBegin = static_cast<uint16_t>(br.Read(9));
    br.Skip(nch == 1 ? 5 : 3);
    for (int ch = 0; ch < nch; ++ch) {
      for (int band = 0; band < 4; ++band) si.scfsi[ch][band] = static_cast<uint8_t>(br.Read(1));
    }
  }
  for (int gr = 0; gr < h.granules; ++gr) {
    for (int ch = 0; ch < nch; ++ch) {
      Mp3GranuleChannel& g = si.gr[gr][ch];
      g = Mp3GranuleChannel{};
      g.part23Length = static_cast<uint16_t>(br.Read(12));
      g.bigValues = static_cast<uint16_t>(br.Read(9));
      if (g.bigValues > 288) g.bigValues = 288;
      g.globalGain = static_cast<uint16_t>(br.Read(8));
      g.scalefacCompress = static_cast<uint16_t>(br.Read(h.lsf ? 9 : 4));
      const bool windowSwitching = br.Read(1) != 0;
      if (windowSwitching) {
        g.blockType = static_cast<uint8_t>(br.Read(2));
        g.mixedBlock = br.Read(1) != 0;
        g.tableSelect[0] = static_cast<uint8_t>(br.Read(5));
        g.tableSelect[1] = static_cast<uint8_t>(br.Read(5));
        g.tableSelect[2] = 0;
        for (int w = 0; w < 3; ++w) g.subblockGain[w] = static_cast<uint8_t>(br.Read(3));
        // Region boundaries are implied; region 2 is empty.
        g.region0Count = (g.blockType == 2 && !g.mixedBlock) ? 8 : 7;
        g.region1Count = static_cast<uint8_t>(20 - g.region0Count);
        // Block type 0 with window switching is forbidden; it decodes as a normal long block
        // with the implied regions. The mixed flag is kept for start and stop blocks too: their
        // two lowest subbands then use the normal window, matching a mixed neighbour.
      } else {
        for (int r = 0; r < 3; ++r) g.tableSelect[r] = static_cast<uint8_t>(br.Read(5));
        g.region0Count = static_cast<uint8_t>(br.Read(4));
        g.region1Count = static_cast<uint8_t>(br.Read(3));
      }
      if (!h.lsf) g.preflag = br.Read(1) != 0;
      g.scalefacScale = br.Read(1) != 0;
      g.count1TableB = br.Read(1) != 0;
      for (int r = 0; r < 3; ++r) {
        if (g.tableSelect[r] == 4 || g.tableSelect[r] == 14) g.badTable = true;
      }
    }
  }
}

}  // namespace kestrune::mpa
