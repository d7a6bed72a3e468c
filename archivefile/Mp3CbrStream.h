// MPEG audio frame headers (ISO/IEC 11172-3, 13818-3 and the 2.5 extension), Layer III only, and
// a check that a whole byte stream is constant-bit-rate Layer III: what an archive segment must
// hold for its stream format arithmetic to place frames. Pure functions on bytes; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "foundation/Result.h"

namespace kestrune {

struct Mp3CbrFrameHeader {
  static constexpr size_t kBytes = 4;

  int version = 0;  // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5)
  uint32_t bitrateKbps = 0;
  uint32_t sampleRate = 0;  // Hz
  uint8_t channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  bool padding = false;
  bool crcProtected = false;
  uint32_t frameBytes = 0;  // whole frame, header and padding included
  uint32_t samplesPerFrame = 0;

  // Reads the four header bytes at `bytes`; false unless they are a valid Layer III header with
  // a bit rate from the table (free format is refused).
  [[nodiscard]] static bool Parse(std::span<const uint8_t> bytes, Mp3CbrFrameHeader& out);
};

// Where the frames of a constant-bit-rate Layer III stream lie.
struct Mp3CbrStream {
  Mp3CbrFrameHeader first;     // header of the first frame
  size_t dataOffset = 0;    // first frame byte (after a leading ID3v2 tag)
  size_t dataBytes = 0;     // bytes of whole frames, up to a trailing ID3v1 tag
  uint32_t frameCount = 0;
};

// Checks that `bytes` is an optional ID3v2 tag, then back-to-back Layer III frames of one
// version, sampling rate and bit rate, then an optional ID3v1 tag. A one-line reason otherwise
// (no frame, free format, a bit rate change, a VBR header, junk or a cut frame).
Result<Mp3CbrStream> ScanMp3CbrStream(std::span<const uint8_t> bytes);

}  // namespace kestrune
