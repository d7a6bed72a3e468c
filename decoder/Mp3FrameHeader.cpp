/*
 * Validates and decodes the four header bytes of a Layer III frame into Mp3FrameHeader, deriving
 * channel count, granules, side-information size and frame length from the raw fields and the two
 * rate tables. Free-format frames leave frameBytes at 0; FreeFormatFrameBytes fills it in once the
 * slot size is known. SameMp3Stream compares two headers on the fields that must stay fixed within
 * a stream.
 */
#include "decoder/Mp3FrameHeader.h"

namespace kestrune::mpa {
namespace {

// Bit rates in kbit/s by bit-rate index; MPEG-1 and the low-rate versions.
const uint16_t kBitrateKbps[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Indexed by version * 3 + rate bits, so each version owns three consecutive entries: MPEG-2 with
// rate bits 1 gives index 4, which is 24000 Hz.
const uint16_t kSampleRate[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

}  // namespace

bool ParseMp3FrameHeader(const uint8_t* p, Mp3FrameHeader& h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (p[1] >> 3) & 3;  // 0 extension, 1 reserved, 2 MPEG-2, 3 MPEG-1
  const int layerBits = (p[1] >> 1) & 3;    // 1 is Layer III
  const int bitrateIndex = p[2] >> 4;
  const int rateBits = (p[2] >> 2) & 3;
  // Rejects the reserved version, every layer but III, bit-rate index 15 and rate bits 3, so both
  // table lookups below stay in range.
  if (versionBits == 1 || layerBits != 1 || bitrateIndex == 15 || rateBits == 3) return false;
  h.version = versionBits == 3 ? 0 : (versionBits == 2 ? 1 : 2);
  h.lsf = h.version != 0;
  h.crc = (p[1] & 1) == 0;
  h.bitrateIndex = bitrateIndex;
  h.bitrateKbps = kBitrateKbps[h.lsf ? 1 : 0][bitrateIndex];
  h.rateIndex = h.version * 3 + rateBits;
  h.sampleRate = kSampleRate[h.rateIndex];
  h.padding = (p[2] >> 1) & 1;
  h.mode = p[3] >> 6;
  h.modeExtension = (p[3] >> 4) & 3;
  h.emphasis = p[3] & 3;
  h.channels = h.mode == 3 ? 1 : 2;
  h.granules = h.lsf ? 1 : 2;
  h.sideInfoBytes = h.lsf ? (h.channels == 1 ? 9 : 17) : (h.channels == 1 ? 17 : 32);
  h.frameBytes = 0;
  if (h.bitrateKbps != 0) {
    const int perSlot = h.lsf ? 72 : 144;
    // Example: MPEG-1 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes after
    // integer division, or 418 with padding.
    h.frameBytes = perSlot * h.bitrateKbps * 1000 / h.sampleRate + h.padding;
  }
  h.word = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  return true;
}

int FreeFormatFrameBytes(const Mp3FrameHeader& h, int slotBytes) { return slotBytes + h.padding; }

bool SameMp3Stream(const Mp3FrameHeader& a, const Mp3FrameHeader& b) {
  // The bit-rate index may differ between the two frames, but a change to or from free format
  // counts as a different stream.
  return a.version == b.version && a.rateIndex == b.rateIndex &&
         (a.bitrateIndex == 0) == (b.bitrateIndex == 0);
}

}  // namespace kestrune::mpa
