/*
 * Checks that a byte buffer is one constant-bit-rate MPEG Layer III stream and measures it.
 * ScanMp3CbrStream trims a trailing ID3v1 tag and a leading ID3v2 tag, then walks the frames with
 * Mp3CbrFrameHeader::Parse, each frame's computed length pointing to the next header. It stops
 * with a one-line reason at the first bad header, format or bit rate change, or cut frame. Only
 * the first frame is searched for a VBR header.
 */
#include "archivefile/Mp3CbrStream.h"

#include <cstring>

namespace kestrune {

namespace {

// Layer III bit rates in kbit/s by bit rate index; 0 is free format, 15 is forbidden.
constexpr uint16_t kBitratesMpeg1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                         112, 128, 160, 192, 224, 256, 320, 0};
constexpr uint16_t kBitratesMpeg2[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                         64, 80, 96, 112, 128, 144, 160, 0};
constexpr uint32_t kSampleRatesMpeg1[3] = {44100, 48000, 32000};

constexpr size_t kId3v2HeaderBytes = 10;
constexpr size_t kId3v1Bytes = 128;

// Returns the whole tag length including its 10-byte header, or 0 when there is no tag or a size
// byte has its top bit set; e.g. size bytes 0,0,2,1 give 2<<7|1 = 257, so 267.
size_t Id3v2Size(std::span<const uint8_t> b) {
  if (b.size() < kId3v2HeaderBytes || std::memcmp(b.data(), "ID3", 3) != 0) return 0;
  for (int i = 6; i < 10; ++i) {
    if (b[i] & 0x80) return 0;  // sizes are sync-safe
  }
  size_t size = size_t(b[6]) << 21 | size_t(b[7]) << 14 | size_t(b[8]) << 7 | size_t(b[9]);
  size += kId3v2HeaderBytes;
  if (b[5] & 0x10) size += kId3v2HeaderBytes;  // footer present
  return size;
}

// Side information bytes in front of the main data: where a Xing/Info/VBRI header would sit.
size_t SideInfoBytes(const Mp3CbrFrameHeader& h) {
  const bool mono = h.channelMode == 3;
  if (h.version == 1) return mono ? 17 : 32;
  return mono ? 9 : 17;
}

bool HasVbrHeader(std::span<const uint8_t> frame, const Mp3CbrFrameHeader& h) {
  // For an MPEG-1 stereo frame without CRC, Xing is looked for at 4+32 = 36 and for mono at 4+17 =
  // 21; VBRI is always looked for at 36.
  const size_t at = Mp3CbrFrameHeader::kBytes + (h.crcProtected ? 2 : 0) + SideInfoBytes(h);
  if (frame.size() >= at + 4 && std::memcmp(frame.data() + at, "Xing", 4) == 0) return true;
  constexpr size_t kVbriAt = Mp3CbrFrameHeader::kBytes + 32;
  return frame.size() >= kVbriAt + 4 && std::memcmp(frame.data() + kVbriAt, "VBRI", 4) == 0;
}

}  // namespace

bool Mp3CbrFrameHeader::Parse(std::span<const uint8_t> b, Mp3CbrFrameHeader& out) {
  if (b.size() < kBytes || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (b[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  const int layerBits = (b[1] >> 1) & 3;    // 1 is Layer III
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  if (versionBits == 1 || layerBits != 1 || rateIndex == 3) return false;
  Mp3CbrFrameHeader h;
  h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
  h.bitrateKbps = h.version == 1 ? kBitratesMpeg1[bitrateIndex] : kBitratesMpeg2[bitrateIndex];
  // Bit rate indexes 0 (free format) and 15 both read 0 from the tables, so both are refused here.
  if (h.bitrateKbps == 0) return false;
  const uint32_t divisor = h.version == 1 ? 1 : h.version == 2 ? 2 : 4;
  h.sampleRate = kSampleRatesMpeg1[rateIndex] / divisor;
  h.crcProtected = (b[1] & 1) == 0;
  h.padding = (b[2] & 2) != 0;
  h.channelMode = uint8_t(b[3] >> 6);
  h.samplesPerFrame = h.version == 1 ? 1152 : 576;
  const uint32_t scale = h.version == 1 ? 144000 : 72000;
  // e.g. MPEG-1 at 128 kbit/s and 44100 Hz: 144000*128/44100 truncates to 417, or 418 with
  // padding; this is never 0 for table rates, so the scan always advances.
  h.frameBytes = scale * h.bitrateKbps / h.sampleRate + (h.padding ? 1 : 0);
  out = h;
  return true;
}

Result<Mp3CbrStream> ScanMp3CbrStream(std::span<const uint8_t> bytes) {
  size_t end = bytes.size();
  if (end >= kId3v1Bytes && std::memcmp(bytes.data() + end - kId3v1Bytes, "TAG", 3) == 0) {
    end -= kId3v1Bytes;
  }
  const size_t start = Id3v2Size(bytes);
  if (start >= end) {
    return Failure{"no MPEG audio frame found"};
  }
  Mp3CbrStream result;
  result.dataOffset = start;
  size_t at = start;
  while (at < end) {
    Mp3CbrFrameHeader h;
    if (!Mp3CbrFrameHeader::Parse(bytes.subspan(at, end - at), h)) {
      return Failure{at == start ? "does not start with an MPEG audio Layer III frame"
                                 : "no Layer III frame header at byte " + std::to_string(at)};
    }
    if (at == start) {
      result.first = h;
      if (HasVbrHeader(bytes.subspan(at, end - at), h)) {
        return Failure{"variable bit rate stream (VBR header)"};
      }
    } else if (h.version != result.first.version || h.sampleRate != result.first.sampleRate) {
      return Failure{"stream format changes at byte " + std::to_string(at)};
    } else if (h.bitrateKbps != result.first.bitrateKbps) {
      return Failure{"bit rate changes at byte " + std::to_string(at) + ": not constant bit rate"};
    }
    if (h.frameBytes > end - at) {
      return Failure{"last frame is cut short at byte " + std::to_string(at)};
    }
    at += h.frameBytes;
    ++result.frameCount;
  }
  // The loop ends only with at equal to end, since an overlong frame fails above, so this is the
  // sum of the frame lengths.
  result.dataBytes = end - start;
  return result;
}

}  // namespace kestrune
