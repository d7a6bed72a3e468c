// The PCM stream under WaveDevice: ALSA or the null device. Interleaved signed 16-bit frames.
// Open and Close are called while no writer thread runs; everything else only from the
// device's writer thread, so implementations need no locking.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune {

class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  // False when the stream cannot be opened for this format.
  [[nodiscard]] virtual bool Open(unsigned rate, unsigned channels) = 0;
  virtual void Close() = 0;
  // Takes up to `frames` frames without blocking; returns the count taken (0 when the device is
  // full) or -1 on an error that recovery could not mend. Underruns are recovered inside.
  virtual long Write(const int16_t* samples, unsigned long frames) = 0;
  // Frames written but not yet heard.
  virtual unsigned long Delay() = 0;
  // Blocks until the device can take frames, `wakeFd` turns readable or `timeoutMs` passes.
  virtual void WaitWritable(int wakeFd, int timeoutMs) = 0;
  // Discards everything queued at once; the stream stays usable for further writes.
  virtual void Drop() = 0;
  // Frames to hand to Write in one call (the device's period).
  [[nodiscard]] virtual unsigned long ChunkFrames() const = 0;
  // Why the last Open or Write failed, in the device's own words; empty when it cannot say.
  [[nodiscard]] virtual std::string ErrorText() const { return {}; }
};

}  // namespace kestrune
