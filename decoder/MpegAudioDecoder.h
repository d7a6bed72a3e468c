// The MPEG audio Layer III decoder core: MPEG-1 (32, 44.1, 48 kHz), MPEG-2 (16, 22.05, 24 kHz)
// and the 8, 11.025 and 12 kHz extension, every bit rate including free format, all channel modes.
// Bytes go into an 8192-byte input ring with Feed; each DecodeFrame call decodes at most one frame
// into interleaved signed 16-bit PCM at the stream's own rate and channel count.
//
// A core is used by one thread at a time; nothing in it blocks. Failures are status codes, never
// exceptions; bad input costs bounded work per call and decoding goes on at the next good frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrune {

// Status codes of DecodeFrame. The top two bits are the severity: 00 success, 01 informational,
// 10 warning, 11 error.
inline constexpr uint32_t kMpegOk = 0;
// Informational: the frame was decoded, but its CRC did not match; its audio was muted.
inline constexpr uint32_t kMpegInfoCrcMismatch = 0x41010001;
// Informational: the frame was decoded after bytes that were not a frame had been skipped.
inline constexpr uint32_t kMpegInfoResynced = 0x41010002;
// Warning: no complete frame header in the input yet: feed more bytes.
inline constexpr uint32_t kMpegNeedHeader = 0x81010001;
// Warning: synchronisation was lost; bytes were skipped and the search for a header restarted.
inline constexpr uint32_t kMpegSyncLost = 0x81010002;
// Warning: a header was found but the frame is not complete yet: feed more bytes.
inline constexpr uint32_t kMpegNeedFrame = 0x81010003;
// Warning: the input has ended and no further frame can be decoded.
inline constexpr uint32_t kMpegEnded = 0x81010004;
// Warning: a frame was consumed without output because the bit reservoir it refers to is missing
// (the stream was cut) or because it only carries a stream tag.
inline constexpr uint32_t kMpegFrameSkipped = 0x81010005;
// Error: the output space given to DecodeFrame cannot hold one frame; nothing was consumed.
inline constexpr uint32_t kMpegOutputTooSmall = 0xC1010001;

// Results of CreateMpegAudioDecoder.
inline constexpr uint32_t kMpegCreateNoTarget = 0xC0000001;
inline constexpr uint32_t kMpegCreateNoMemory = 0xC0000002;
inline constexpr uint32_t kMpegCreateBadOption = 0xC0000003;

inline constexpr uint32_t MpegSeverity(uint32_t status) { return status >> 30; }

// Bytes of PCM one frame can produce at most: 1152 samples of two 16-bit channels.
inline constexpr size_t kMpegMaxFrameBytes = 4608;
// Size of the core's input ring.
inline constexpr size_t kMpegInputRingBytes = 8192;

// Stream information of the last decoded frame.
struct MpegStreamInfo {
  uint32_t version;        // 1 for MPEG-1, 2 for MPEG-2, 25 for the 8-12 kHz extension
  uint32_t layer;          // always 3
  uint32_t bitrateKbps;    // 0 for free format
  uint32_t mode;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  uint32_t channels;       // channels of the stream
  uint32_t sampleRate;     // sampling rate of the stream in Hz
  uint32_t outChannels;    // channels of the output
  uint32_t outSampleRate;  // sampling rate of the output in Hz
  uint32_t bitsPerSample;  // 16
  uint32_t frameBytes;     // bytes of the last frame, header included
  uint32_t crcMismatch;    // set by kMpegInfoCrcMismatch
  uint32_t resynced;       // set by kMpegInfoResynced
};

class MpegAudioDecoder {
 public:
  // Destroys the core.
  virtual void Release() = 0;
  // Forgets all buffered input and decoder state; the next frame starts a new stream.
  virtual void Reset() = 0;
  // Decodes at most one frame into out (outSize bytes, at least kMpegMaxFrameBytes); sets
  // produced to the bytes written and returns a status code.
  virtual uint32_t DecodeFrame(void* out, size_t outSize, size_t& produced) = 0;
  // The stream information of the last decoded frame, or nullptr before the first one.
  virtual const MpegStreamInfo* GetStreamInfo() const = 0;
  // Copies as many bytes as fit into the input ring; returns how many were taken.
  virtual size_t Feed(const void* data, size_t size) = 0;
  virtual size_t GetFreeInput() const = 0;
  virtual size_t GetBufferedInput() const = 0;
  // No more bytes will be fed; a final frame is decoded without waiting for the next header.
  virtual void SetEndOfInput() = 0;
  // The end of the input has been reached and every frame in it has been decoded.
  virtual bool IsEnded() const = 0;
  virtual ~MpegAudioDecoder() = default;
};

// Creates a core. The three options (output rate halving steps, 8-bit output, mono output) must
// be 0: the output keeps the stream's rate, is 16-bit and keeps its channels. Returns 0 and the
// core in outCore, kMpegCreateNoTarget without outCore, kMpegCreateNoMemory when memory runs out,
// kMpegCreateBadOption for a non-zero option.
[[nodiscard]] uint32_t CreateMpegAudioDecoder(MpegAudioDecoder** outCore, int halvingSteps = 0,
                                              int eightBit = 0, int mono = 0);

}  // namespace kestrune
