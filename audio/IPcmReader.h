// Source of decoded PCM: interleaved signed 16-bit little-endian samples.
#pragma once

#include <cstdint>

namespace kestrune {

// Stream format word: sampling rate in Hz * 256 + channels (1 or 2); 0 before any format is
// known. A word is valid when its rate part is not zero.
inline constexpr uint32_t MakePcmFormatWord(uint32_t sampleRate, uint32_t channels) {
  return sampleRate * 256 + channels;
}
inline constexpr bool IsValidPcmFormatWord(uint32_t word) { return (word >> 8) != 0; }

class IPcmReader {
 public:
  // Places at most size bytes of PCM in buffer and returns how many (0: nothing more now); sets
  // format to the format word of those bytes. One call never mixes two formats.
  virtual uint32_t Read(void* buffer, uint32_t size, uint32_t& format) = 0;

 protected:
  ~IPcmReader() = default;
};

}  // namespace kestrune
