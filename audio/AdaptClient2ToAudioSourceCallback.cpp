/*
 * Forwards the connection's index and audio announcements to the audio-source target and always
 * reports them as handled. Codes are cast to int32_t, and a null message is passed on as an empty
 * string. Segment pointers arrive owned and are either handed on or freed.
 */
#include "audio/AdaptClient2ToAudioSourceCallback.h"

#include <memory>

#include "segments/ILoggerSegment.h"

namespace kestrune {

namespace {

// Keeps the target from ever receiving a null message pointer.
const char* Text(const char* message) { return message != nullptr ? message : ""; }

}  // namespace

bool AdaptClient2ToAudioSourceCallback::ArchiveIndexBegin(uint32_t code, const char* message) {
  target_.ArchiveIndexBegin(static_cast<int32_t>(code), Text(message));
  return true;
}

bool AdaptClient2ToAudioSourceCallback::ArchiveIndexEnd() {
  target_.ArchiveIndexEnd();
  return true;
}

bool AdaptClient2ToAudioSourceCallback::ArchiveIndexItem(ILoggerSegment* segment) {
  // Ownership moves to the target from here; a null segment is refused with false, and nothing is
  // forwarded.
  std::unique_ptr<ILoggerSegment> owned(segment);
  if (!owned) return false;
  target_.ArchiveIndexItem(std::move(owned));
  return true;
}

bool AdaptClient2ToAudioSourceCallback::ArchiveIndexNewItem(ILoggerSegment* segment) {
  // A segment the live archive added is the rest's business; without a taker it is freed here.
  if (rest_ != nullptr) return rest_->ArchiveIndexNewItem(segment);
  delete segment;
  return false;
}

bool AdaptClient2ToAudioSourceCallback::AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate,
                                                   uint8_t formatByte, uint32_t groupSamples, uint32_t groupBytes,
                                                   bool skim, bool endFlag) {
  target_.AudioBegin(startTicks, bitrateCode, sampleRate, formatByte, groupSamples, groupBytes, skim, endFlag);
  return true;
}

bool AdaptClient2ToAudioSourceCallback::AudioEnd() {
  target_.AudioEnd();
  return true;
}

bool AdaptClient2ToAudioSourceCallback::AudioError(uint32_t code, const char* message) {
  target_.AudioError(static_cast<int32_t>(code), Text(message));
  return true;
}

}  // namespace kestrune
