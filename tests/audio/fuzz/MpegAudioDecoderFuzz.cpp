// libFuzzer entry for the decoder core: arbitrary bytes, fed in pieces whose sizes come from the
// first input byte, decoded to the end. Any crash, hang or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>

#include "audio/decoder/MpegAudioDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = size_t(data[0]) * 13 + 1;
  ++data;
  --size;
  MpegAudioDecoder* core = nullptr;
  if (CreateMpegAudioDecoder(&core) != 0) return 0;
  int16_t out[kMpegMaxFrameBytes / 2];
  size_t pos = 0;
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
    if (produced > kMpegMaxFrameBytes) __builtin_trap();
    if (status == kMpegEnded) break;
  }
  core->Release();
  return 0;
}
