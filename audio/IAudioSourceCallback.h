// What an audio source reports back, as the audio layer sees it: the server protocol's index
// and audio callbacks, and the audio bytes for the current sink. Both sources (server and local
// file) report through the process-wide dispatcher; AdaptClient2ToAudioSourceCallback turns its
// window side (announcements, on the window thread, in order) and its audio sink (bytes, on the
// producing thread) into these calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "segments/ILoggerSegment.h"

namespace kestrune {

class IAudioSourceCallback {
 public:
  virtual void ArchiveIndexBegin(int32_t result, const std::string& text) = 0;
  // The receiver owns the segment.
  virtual void ArchiveIndexItem(std::unique_ptr<ILoggerSegment> segment) = 0;
  virtual void ArchiveIndexEnd() = 0;
  virtual void AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate,
                          uint32_t formatByte, uint32_t samplesPerGroup, uint32_t groupBytes,
                          bool skim, bool endFlag) = 0;
  virtual void AudioError(int32_t code, const std::string& text) = 0;
  virtual void AudioEnd() = 0;
  // May block while the sink is full (that paces the source to playback).
  virtual void WriteAudio(const void* data, uint32_t size) = 0;

 protected:
  ~IAudioSourceCallback() = default;
};

}  // namespace kestrune
