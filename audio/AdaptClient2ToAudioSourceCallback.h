// Joins the dispatcher's window side to the audio layer's callbacks, for either source (server
// or local file): index and audio announcements go to an IAudioSourceCallback, and installed
// as the dispatcher's audio sink, the bytes go to its WriteAudio. The connection's other calls
// (log-in, archive list, connection events) go to `rest`, or are not handled (false) without
// one.
// Threads: IClient2 calls on the window (pump) thread; Write on the producing thread.
#pragma once

#include <cstdint>

#include "audio/IAudioSourceCallback.h"
#include "foundation/IWrite1.h"
#include "protocol/IClient2.h"

namespace kestrune {

class AdaptClient2ToAudioSourceCallback final : public IClient2, public IWrite1 {
 public:
  // Both outlive the adapter.
  explicit AdaptClient2ToAudioSourceCallback(IAudioSourceCallback& target, IClient2* rest = nullptr)
      : target_(target), rest_(rest) {}

  bool Write(const void* data, uint32_t size) override {
    target_.WriteAudio(data, size);
    return true;
  }

  bool ArchiveIndexBegin(uint32_t code, const char* message) override;
  bool ArchiveIndexEnd() override;
  bool ArchiveIndexItem(ILoggerSegment* segment) override;
  bool AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                  uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) override;
  bool AudioEnd() override;
  bool AudioError(uint32_t code, const char* message) override;

  bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) override {
    return rest_ != nullptr && rest_->OnArrayOverflowError(fieldName, size, max);
  }
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override;
  bool ArchiveListBegin(uint32_t code, const char* message) override {
    return rest_ != nullptr && rest_->ArchiveListBegin(code, message);
  }
  bool ArchiveListEnd() override { return rest_ != nullptr && rest_->ArchiveListEnd(); }
  bool ArchiveListItem(const char* name) override { return rest_ != nullptr && rest_->ArchiveListItem(name); }
  bool ArchiveStatus(uint64_t s1, uint64_t s2, uint32_t s3, uint16_t s4, uint16_t s5) override {
    return rest_ != nullptr && rest_->ArchiveStatus(s1, s2, s3, s4, s5);
  }
  bool ArchiveStatusError(uint32_t code, const char* message) override {
    return rest_ != nullptr && rest_->ArchiveStatusError(code, message);
  }
  bool AttachToArchiveResult(uint32_t code, const char* message) override {
    return rest_ != nullptr && rest_->AttachToArchiveResult(code, message);
  }
  bool ConnectResult(uint32_t code, const char* message) override {
    return rest_ != nullptr && rest_->ConnectResult(code, message);
  }
  bool OnConnect() override { return rest_ != nullptr && rest_->OnConnect(); }
  bool OnConnectFailed() override { return rest_ != nullptr && rest_->OnConnectFailed(); }
  bool OnConnectInit() override { return rest_ != nullptr && rest_->OnConnectInit(); }
  bool OnConnectionLost() override { return rest_ != nullptr && rest_->OnConnectionLost(); }
  bool OnConnectionRefused() override { return rest_ != nullptr && rest_->OnConnectionRefused(); }
  bool ServerVersionResult(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4) override {
    return rest_ != nullptr && rest_->ServerVersionResult(v1, v2, v3, v4);
  }

 private:
  IAudioSourceCallback& target_;
  IClient2* rest_;
};

}  // namespace kestrune
