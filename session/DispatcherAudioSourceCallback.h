// Hands a local file source's reports to the dispatcher, so that they reach the document the
// way server replies do: index and audio announcements through the client message queue on the
// window thread (in order, behind whatever was queued before), audio bytes into the installed
// audio sink on the source's own thread.
// Called on the file source's thread.
#pragma once

#include <memory>
#include <string>

#include "audio/IAudioSourceCallback.h"
#include "protocol/ClientDispatcher.h"

class DispatcherAudioSourceCallback final : public IAudioSourceCallback {
 public:
  explicit DispatcherAudioSourceCallback(ClientDispatcher& dispatcher) : dispatcher_(dispatcher) {}

  void ArchiveIndexBegin(int32_t result, const std::string& text) override;
  void ArchiveIndexItem(std::unique_ptr<ILoggerSegment> segment) override;
  void ArchiveIndexEnd() override;
  void AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint32_t formatByte,
                  uint32_t samplesPerGroup, uint32_t groupBytes, bool skim, bool endFlag) override;
  void AudioError(int32_t code, const std::string& text) override;
  void AudioEnd() override;
  void WriteAudio(const void* data, uint32_t size) override;

 private:
  ClientDispatcher& dispatcher_;
};
