
namespace kestrune {

// Notifications of the sound output device. WaveDevice calls them on its own writer thread:
// OnOpen once the device is open, OnClose once it is closed, OnDone for every queued buffer
// when it has been heard or handed back by a reset. Implementations must not block for long
// and must not call back into the device except to queue more buffers.
#pragma once

struct wavehdr_tag;

class IWaveOutCallback {
 public:
  virtual ~IWaveOutCallback() = default;
  virtual void OnOpen() = 0;
  virtual void OnClose() = 0;
  virtual void OnDone(wavehdr_tag* header) = 0;
};

}  // namespace kestrune
