#include "audio/AlsaPcmOutput.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

namespace kestrune {

namespace {

// alsa-lib prints every failed configuration lookup to stderr; a machine without a sound card
// would greet each open with a screen of noise although the null device takes over silently.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaOnce() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
}

constexpr unsigned kBufferUs = 100000;
constexpr unsigned kPeriodUs = 20000;

}  // namespace

AlsaPcmOutput::AlsaPcmOutput(std::string deviceName) : deviceName_(std::move(deviceName)) {
  SilenceAlsaOnce();
}

AlsaPcmOutput::~AlsaPcmOutput() { Close(); }

bool AlsaPcmOutput::CanOpen(const std::string& deviceName) {
  SilenceAlsaOnce();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, deviceName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return false;
  }
  snd_pcm_close(pcm);
  return true;
}

bool AlsaPcmOutput::Open(unsigned rate, unsigned channels) {
  Close();
  error_.clear();
  if (const int code = snd_pcm_open(&pcm_, deviceName_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
      code < 0) {
    pcm_ = nullptr;
    error_ = deviceName_ + ": " + snd_strerror(code);
    return false;
  }
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_sw_params_alloca(&sw);
  unsigned bufferUs = kBufferUs;
  unsigned periodUs = kPeriodUs;
  snd_pcm_uframes_t bufferFrames = 0;
  snd_pcm_uframes_t periodFrames = 0;
  bool ok = snd_pcm_hw_params_any(pcm_, hw) >= 0 &&
            snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
            snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16_LE) >= 0 &&
            snd_pcm_hw_params_set_channels(pcm_, hw, channels) >= 0 &&
            snd_pcm_hw_params_set_rate(pcm_, hw, rate, 0) >= 0;
  if (ok) {
    // Devices that cannot do these times pick the nearest ones they can.
    (void)snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &bufferUs, nullptr);
    (void)snd_pcm_hw_params_set_period_time_near(pcm_, hw, &periodUs, nullptr);
    ok = snd_pcm_hw_params(pcm_, hw) >= 0 &&
         snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames) >= 0 &&
         snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr) >= 0;
  }
  if (ok) {
    // Start with the first frame: a stream's last short write must be heard even when it does
    // not fill the device buffer.
    ok = snd_pcm_sw_params_current(pcm_, sw) >= 0 &&
         snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1) >= 0 &&
         snd_pcm_sw_params_set_avail_min(pcm_, sw, periodFrames) >= 0 &&
         snd_pcm_sw_params(pcm_, sw) >= 0 && snd_pcm_prepare(pcm_) >= 0;
  }
  if (!ok || periodFrames == 0) {
    Close();
    error_ = deviceName_ + ": the device cannot play " + std::to_string(channels) + " channels at " +
             std::to_string(rate) + " Hz";
    return false;
  }
  periodFrames_ = periodFrames;
  return true;
}

void AlsaPcmOutput::Close() {
  if (pcm_ != nullptr) {
    // Closing plays nothing further: the writer has already drained or dropped what it wanted.
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }
}

long AlsaPcmOutput::Write(const int16_t* samples, unsigned long frames) {
  if (pcm_ == nullptr) return -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, frames);
    if (n >= 0) return static_cast<long>(n);
    if (n == -EAGAIN) return 0;
    // Underrun (-EPIPE), suspend (-ESTRPIPE) and interrupted calls come back to a writable
    // state here; anything else is a lost device.
    if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
      error_ = deviceName_ + ": " + snd_strerror(static_cast<int>(n));
      return -1;
    }
  }
  error_ = deviceName_ + ": the device keeps failing after recovery";
  return -1;
}

unsigned long AlsaPcmOutput::Delay() {
  if (pcm_ == nullptr) return 0;
  snd_pcm_sframes_t delay = 0;
  // An underrun or a stopped stream has nothing left to be heard.
  if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm_, &delay) < 0 ||
      delay < 0) {
    return 0;
  }
  return static_cast<unsigned long>(delay);
}

void AlsaPcmOutput::WaitWritable(int wakeFd, int timeoutMs) {
  std::array<pollfd, 9> fds{};
  fds[0] = pollfd{wakeFd, POLLIN, 0};
  int count = 0;
  if (pcm_ != nullptr) {
    count = snd_pcm_poll_descriptors(pcm_, fds.data() + 1, fds.size() - 1);
    if (count < 0) count = 0;
  }
  if (poll(fds.data(), static_cast<nfds_t>(count + 1), timeoutMs) <= 0 || count == 0) return;
  // Demangle the device's events so that plugins that fake readiness are asked properly;
  // the caller retries its write either way.
  unsigned short revents = 0;
  (void)snd_pcm_poll_descriptors_revents(pcm_, fds.data() + 1, static_cast<unsigned>(count),
                                         &revents);
}

void AlsaPcmOutput::Drop() {
  if (pcm_ == nullptr) return;
  snd_pcm_drop(pcm_);
  snd_pcm_prepare(pcm_);
}

}  // namespace kestrune
