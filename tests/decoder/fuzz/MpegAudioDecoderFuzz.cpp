// The decoder core on arbitrary bytes: fed in pieces whose size comes from the first input
// byte, decoded to the end. Any crash, hang or sanitizer report is a finding, and so is a frame
// that claims more output than the space it was given.
#include <cstddef>
#include <cstdint>

#include "decoder/MpegAudioDecoder.h"
#include "tests/support/FuzzTarget.h"

using namespace kestrune;

KESTRUNE_FUZZ_TARGET(DecodeMpegAudio) {
  if (size == 0) return 0;
  const size_t piece = size_t(data[0]) * 13 + 1;
  ++data;
  --size;
  MpegAudioDecoder* core = nullptr;
  if (CreateMpegAudioDecoder(&core) != 0) return 0;
  int16_t out[kMpegMaxFrameBytes / 2];
  size_t pos = 0;
  bool ended = false;
  for (size_t calls = 0; calls < size * 4 + 64; ++calls) {
    if (pos < size) {
      const size_t n = piece < size - pos ? piece : size - pos;
      pos += core->Feed(data + pos, n);
      if (pos == size) core->SetEndOfInput();
    } else {
      core->SetEndOfInput();
    }
    size_t produced = 0;
    const uint32_t status = core->DecodeFrame(out, sizeof(out), produced);
    FUZZ_CHECK(produced <= kMpegMaxFrameBytes);
    if (status == kMpegEnded) {
      ended = true;
      break;
    }
  }
  // Bad input costs bounded work per call, so every input comes to its end within the calls given.
  FUZZ_CHECK(ended);
  core->Release();
  return 0;
}
