// Layer III frame header: validation, field decoding and frame size.
// Pure functions; any thread.
#pragma once

#include <cstdint>

namespace kestrune::mpa {

struct Mp3FrameHeader {
  int version = 0;       // 0 MPEG-1, 1 MPEG-2, 2 the 8-12 kHz extension
  bool lsf = false;      // MPEG-2 or the extension: one granule of 576 samples per frame
  bool crc = false;      // a 16-bit CRC follows the header
  int bitrateIndex = 0;  // 0 free format
  int bitrateKbps = 0;   // 0 free format
  int rateIndex = 0;     // 0-8: 44.1, 48, 32, 22.05, 24, 16, 11.025, 12, 8 kHz
  int sampleRate = 0;
  int padding = 0;
  int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int modeExtension = 0;
  int emphasis = 0;
  int channels = 0;
  int granules = 0;
  int sideInfoBytes = 0;
  int frameBytes = 0;  // header included; 0 for free format until the size is known
  uint32_t word = 0;   // the four header bytes
};

// True when p[0..3] is a Layer III header with legal sync, version, layer, bit-rate index and
// sampling-rate index; fills h.
[[nodiscard]] bool ParseMp3FrameHeader(const uint8_t* p, Mp3FrameHeader& h);

// Frame bytes of a free-format frame whose slots (bytes without padding) are known.
int FreeFormatFrameBytes(const Mp3FrameHeader& h, int slotBytes);

// True when two headers belong to the same stream: same version, layer and sampling rate, and
// both free format or both not.
bool SameMp3Stream(const Mp3FrameHeader& a, const Mp3FrameHeader& b);

// Header bytes before the side information: 4, or 6 with a CRC.
inline int Mp3HeaderBytes(const Mp3FrameHeader& h) { return h.crc ? 6 : 4; }

}  // namespace kestrune::mpa
