// The player as the document sees it: a decode-and-play thread behind start, stop, data,
// volume, level and position calls. Compressed MPEG audio goes in through Write (on the
// producing thread); everything else is called on the window thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kestrune {

class IMp3Player3 {
 public:
  // Destroys the player; StopThread first.
  virtual void Release() = 0;
  // 0 mutes, 65535 is full volume; both channels. Kept across streams.
  virtual void SetVolume(uint16_t volume) = 0;
  virtual bool StartThread(int priority) = 0;
  virtual void StopThread() = 0;
  // Readies the pipe and the decoder for a new stream on sound device `device` (-1: default).
  // False while a stream is still open or the decoder is unusable. Returns at once also right
  // after Finish: the new stream begins when the finishing one has been read to its end (its
  // first Write waits until then) and is heard after it.
  virtual bool Start(int device) = 0;
  // Ends the stream at once, discarding whatever is not yet heard.
  virtual void Stop() = 0;
  // Compressed bytes into the pipe; blocks while it is full (or the stream has not begun yet);
  // false once the stream is stopped.
  virtual bool Write(const void* data, uint32_t size) = 0;
  virtual void GetMeterRange(int16_t& low, int16_t& high) = 0;
  // The levels now heard, both 0 when nothing is playing. Always true.
  virtual bool GetLevels(uint16_t& left, uint16_t& right) = 0;
  // Milliseconds per sound buffer while playing, else 0.
  virtual uint32_t GetBufferMs() = 0;
  // Milliseconds heard since the sound device was last opened.
  virtual uint32_t GetPlayedTime() = 0;
  // Ends the stream so that all of it is heard: the written bytes are decoded to their end,
  // played out, and the sound device closes afterwards. Returns at once; Stop still cuts the
  // play-out short.
  virtual void Finish() = 0;
  // True from Start until the stream has been stopped, or finished and heard to its end.
  virtual bool IsPlaying() = 0;
  // `handler` runs on the player's thread whenever a stream ends because its sound device
  // could not be opened or failed while playing (then TakeDeviceFailure has the reason). It
  // must not block and must not call the player. Set before StartThread.
  virtual void SetFailureHandler(std::function<void()> handler) = 0;
  // The reason of the current stream's device failure, taken; false when there was none since
  // the last Start.
  virtual bool TakeDeviceFailure(std::string& reason) = 0;
  // The playback speed in percent (50-200), the pitch kept; takes effect in the stream playing.
  // GetPlayedTime counts the recording's time whatever the speed.
  virtual void SetSpeed(int percent) { (void)percent; }
  // Quiet stretches (peaks under `threshold`, 0: off) longer than `minGapMs` are cut to a short
  // pause; GetPlayedTime jumps over what was cut.
  virtual void SetSkipSilence(uint16_t threshold, uint32_t minGapMs) {
    (void)threshold;
    (void)minGapMs;
  }

 protected:
  ~IMp3Player3() = default;
};

}  // namespace kestrune
