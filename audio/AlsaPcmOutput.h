// PCM output through an ALSA device, opened non-blocking so that the writer thread waits in
// poll() on the device together with its own wake-up descriptor (a reset never waits for a
// blocked write). The device buffer is kept short (about 100 ms) so that "heard" stays close
// to "written".
#pragma once

#include <string>

#include "audio/PcmOutput.h"

typedef struct _snd_pcm snd_pcm_t;

namespace kestrune {

class AlsaPcmOutput final : public PcmOutput {
 public:
  explicit AlsaPcmOutput(std::string deviceName);
  ~AlsaPcmOutput() override;
  AlsaPcmOutput(const AlsaPcmOutput&) = delete;
  AlsaPcmOutput& operator=(const AlsaPcmOutput&) = delete;

  [[nodiscard]] bool Open(unsigned rate, unsigned channels) override;
  void Close() override;
  long Write(const int16_t* samples, unsigned long frames) override;
  unsigned long Delay() override;
  void WaitWritable(int wakeFd, int timeoutMs) override;
  void Drop() override;
  [[nodiscard]] unsigned long ChunkFrames() const override { return periodFrames_; }
  [[nodiscard]] std::string ErrorText() const override { return error_; }

  // Whether ALSA can open `deviceName` for playback at all (used to fall back to the null
  // device on machines without sound hardware).
  [[nodiscard]] static bool CanOpen(const std::string& deviceName);

 private:
  std::string deviceName_;
  snd_pcm_t* pcm_ = nullptr;
  unsigned long periodFrames_ = 0;
  std::string error_;
};

}  // namespace kestrune
