#include "session/DispatcherAudioSourceCallback.h"

#include "session/segments/ILoggerSegment.h"

namespace {

const char* TextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

void DispatcherAudioSourceCallback::ArchiveIndexBegin(int32_t result, const std::string& text) {
  (void)dispatcher_.ArchiveIndexBegin(static_cast<uint32_t>(result), TextOrNull(text));
}

void DispatcherAudioSourceCallback::ArchiveIndexItem(std::unique_ptr<ILoggerSegment> segment) {
  // The queued message owns the segment from here on, delivered or not.
  (void)dispatcher_.ArchiveIndexItem(segment.release());
}

void DispatcherAudioSourceCallback::ArchiveIndexEnd() { (void)dispatcher_.ArchiveIndexEnd(); }

void DispatcherAudioSourceCallback::AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate,
                                               uint32_t formatByte, uint32_t samplesPerGroup, uint32_t groupBytes,
                                               bool skim, bool endFlag) {
  (void)dispatcher_.AudioBegin(startTicks, bitrateCode, sampleRate, static_cast<uint8_t>(formatByte), samplesPerGroup,
                               groupBytes, skim, endFlag);
}

void DispatcherAudioSourceCallback::AudioError(int32_t code, const std::string& text) {
  (void)dispatcher_.AudioError(static_cast<uint32_t>(code), TextOrNull(text));
}

void DispatcherAudioSourceCallback::AudioEnd() { (void)dispatcher_.AudioEnd(); }

void DispatcherAudioSourceCallback::WriteAudio(const void* data, uint32_t size) {
  (void)dispatcher_.WriteAudio(data, size);
}
