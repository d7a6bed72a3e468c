// Mp3Decoder3 pulls MPEG audio bytes from an IMp3Reader, feeds the decoder core and hands out
// 16-bit PCM through IPcmReader with the stream's format word (rate * 256 + channels).
//
// After the first frame each read from the source asks for about one frame's worth of bytes;
// when the core needs more, the request doubles. Open, Read and the destructor run on the
// decoding thread; Close may come from any thread and makes a running Read stop at its next
// step. No allocation after construction; no exceptions.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/IMp3Reader.h"
#include "audio/IPcmReader.h"
#include "decoder/MpegAudioDecoder.h"
#include "foundation/CBuffer2.h"

namespace kestrune {

class Mp3Decoder3 : public IPcmReader {
 public:
  // Creates the core; when that fails the decoder stays without one and every later operation
  // fails or returns 0.
  Mp3Decoder3();
  ~Mp3Decoder3();
  Mp3Decoder3(const Mp3Decoder3&) = delete;
  Mp3Decoder3& operator=(const Mp3Decoder3&) = delete;

  // Starts a new stream from reader (not owned). False without a core.
  [[nodiscard]] bool Open(IMp3Reader* reader);
  // Ends the stream; a Read running on another thread stops at its next step and returns 0.
  void Close();

  // Copies decoded PCM into buffer until size bytes are there, the stream ends or the format
  // changes: the bytes of one call always share the format reported in format. Returns the
  // count, or 0 at the end of the stream, when closed, without a core or without a reader.
  uint32_t Read(void* buffer, uint32_t size, uint32_t& format) override;

  // Frames the core had to pass over without sound since the last call (a frame whose data
  // began before the stream did, as at the start of a stretch cut from a segment); those who
  // place the sound on a time line count them as time gone by. Decoding thread.
  [[nodiscard]] uint32_t TakeSkippedFrames() {
    const uint32_t n = skippedFrames_;
    skippedFrames_ = 0;
    return n;
  }

  // Bytes of the output buffer: one decoded MPEG-1 stereo frame.
  static constexpr uint32_t kOutputBytes = 4608;

 private:
  // Decodes the next frame into the empty output buffer; false at the end of the stream, on an
  // error or when closed.
  bool DecodeNextFrame(uint32_t& word);

  IMp3Reader* reader_ = nullptr;
  MpegAudioDecoder* core_ = nullptr;
  uint32_t format_ = 0;
  uint32_t chunkSize_ = 0;
  CBuffer2 input_;
  CBuffer2 output_;
  std::atomic<bool> open_{false};
  bool endOfInput_ = false;
  uint32_t skippedFrames_ = 0;
};

}  // namespace kestrune
