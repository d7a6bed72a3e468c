// The stream format of a constant-bit-rate MPEG-1/2 Layer III segment as the server announces it
// and as the archive audio file keeps it, with the frame-group arithmetic that converts between
// bytes and milliseconds. Seeking is arithmetic on this layout only; nothing scans frames.
//
// Header-only on purpose: segments read from a file carry a format and derive their duration
// from it, and the segments library sits below the archive file library.
//
// A plain value; any thread. A format without a sampling rate (or whose group would not fit
// 32 bits) has group bytes 0, every duration 0 and every byte count 0.
#pragma once

#include <cstdint>
#include <limits>

namespace kestrune {

struct Mp3StreamFormat {
  uint16_t bitrateCode = 0;  // kbit/s, or one of the alternating-rate pattern codes 12, 14, 18, 20
  uint16_t sampleRate = 0;   // Hz; 0 when no format is known
  uint8_t formatByte = 0;    // carried unchanged (a file made by pack stores the channel mode)

  friend bool operator==(const Mp3StreamFormat&, const Mp3StreamFormat&) = default;

  // Layer III frame bytes for r kbit/s without padding, truncated.
  uint64_t GetFrameBytes(uint32_t kbps) const {
    if (sampleRate == 0) return 0;
    const uint64_t k = sampleRate < 32000 ? 1000 : 2000;
    return uint64_t(kbps) * k * 72 / sampleRate;
  }

  uint32_t GetFramesPerGroup() const {
    switch (bitrateCode) {
      case 12:
      case 20: return 2;
      case 14:
      case 18: return 4;
      default: return 1;
    }
  }

  uint32_t GetGroupBytes() const {
    uint64_t bytes = 0;
    switch (bitrateCode) {
      case 12: bytes = GetFrameBytes(16) + GetFrameBytes(8); break;
      case 14: bytes = 3 * GetFrameBytes(16) + GetFrameBytes(8); break;
      case 18: bytes = 3 * GetFrameBytes(16) + GetFrameBytes(24); break;
      case 20: bytes = GetFrameBytes(24) + GetFrameBytes(16); break;
      default: bytes = GetFrameBytes(bitrateCode); break;
    }
    // Only absurd sampling rates (a damaged file) get here; such a format is treated as unknown.
    return bytes > std::numeric_limits<uint32_t>::max() ? 0 : uint32_t(bytes);
  }

  uint32_t GetSamplesPerFrame() const { return sampleRate < 32000 ? 576 : 1152; }

  double GetFrameDurationMs() const {
    return sampleRate == 0 ? 0.0 : GetSamplesPerFrame() * 1000.0 / sampleRate;
  }

  double GetGroupDurationMs() const { return GetFramesPerGroup() * GetFrameDurationMs(); }

  // Milliseconds of audio in `bytes` bytes: whole frame groups only, truncated; saturates at
  // the largest 32-bit count.
  uint32_t GetMsForBytes(uint64_t bytes) const {
    const uint32_t groupBytes = GetGroupBytes();
    if (groupBytes == 0) return 0;
    const double ms =
        double(bytes / groupBytes) * GetFramesPerGroup() * GetFrameDurationMs();
    return ms >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : uint32_t(ms);
  }

  // Bytes of the whole frame groups that cover `ms` milliseconds, rounding the group count
  // down or up.
  uint64_t GetBytesForMs(uint32_t ms, bool roundUp) const {
    const uint32_t groupBytes = GetGroupBytes();
    const double groupMs = GetGroupDurationMs();
    if (groupBytes == 0 || groupMs <= 0.0) return 0;
    const double groups = roundUp ? (ms + groupMs - 1.0) / groupMs : ms / groupMs;
    return uint64_t(groups) * groupBytes;
  }
};

}  // namespace kestrune
