// The server side of kestrune-cli play --server: logs in to a logger server, attaches to the
// archive, reads its index and asks for one stretch of one segment, which goes into the
// player's sink; the player is finished when the stretch has arrived and stopped when the
// conversation fails (the reason on standard error, Failed() true). Start and Stop on the
// command's thread; the conversation runs on a message thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AdaptClient2ToAudioSourceCallback.h"
#include "audio/IMp3Player3.h"
#include "audio/RemoteAudioSource.h"
#include "foundation/IWrite1.h"
#include "protocol/Client2Defaults.h"
#include "protocol/HeadlessClientPump.h"

namespace kestrune {

struct RemoteStretchRequest {
  std::string server;
  std::string user;
  std::string password;
  std::string archive;
  int segment = 0;
  uint32_t offsetMs = 0;
  std::optional<uint32_t> lengthMs;
};

class RemoteStretch final : public Client2Defaults {
 public:
  // `sink` takes the audio bytes, `player` is finished or stopped; both outlive the object.
  RemoteStretch(const RemoteStretchRequest& request, IWrite1& sink, IMp3Player3& player);
  ~RemoteStretch();

  // Starts the message thread and the connection; false (with the reason printed) when the
  // connection cannot be started.
  [[nodiscard]] bool Start();
  // Ends the connection (bounded wait) and the message thread. `interrupted`: no Finish after.
  void Stop();
  void Interrupt() { interrupted_.store(true); }
  bool Failed() const { return failed_.load(); }

  // The conversation.
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override;
  bool ArchiveListBegin(uint32_t code, const char* message) override;
  bool ArchiveListEnd() override;
  bool ArchiveListItem(const char* name) override;
  bool AttachToArchiveResult(uint32_t code, const char* message) override;
  bool ConnectResult(uint32_t code, const char* message) override;
  bool OnConnect() override;
  bool OnConnectFailed() override;
  bool OnConnectionLost() override;
  bool OnConnectionRefused() override;

 private:
  // The index and audio announcements and the bytes, as the audio layer reports them.
  class AudioSide final : public IAudioSourceCallback {
   public:
    explicit AudioSide(RemoteStretch& owner) : o_(owner) {}
    void ArchiveIndexBegin(int32_t result, const std::string& text) override { o_.OnIndexBegin(result, text); }
    void ArchiveIndexItem(std::unique_ptr<ILoggerSegment> segment) override { o_.OnIndexItem(std::move(segment)); }
    void ArchiveIndexEnd() override { o_.OnIndexEnd(); }
    void AudioBegin(int64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool) override {
      o_.OnAudioBegin();
    }
    void AudioError(int32_t code, const std::string& text) override { o_.OnAudioError(code, text); }
    void AudioEnd() override { o_.OnAudioEnd(); }
    void WriteAudio(const void* data, uint32_t size) override { (void)o_.sink_.Write(data, size); }

   private:
    RemoteStretch& o_;
  };

  void OnIndexBegin(int32_t result, const std::string& text);
  void OnIndexItem(std::unique_ptr<ILoggerSegment> segment);
  void OnIndexEnd();
  void OnAudioBegin();
  void OnAudioError(int32_t code, const std::string& text);
  void OnAudioEnd();
  // Reports the first failure only and stops the player; false.
  bool Fail(const std::string& text);
  bool Sent(bool ok);

  const RemoteStretchRequest& request_;
  IWrite1& sink_;
  IMp3Player3& player_;
  ClientDispatcher& dispatcher_;
  RemoteAudioSource source_;
  AudioSide audio_{*this};
  AdaptClient2ToAudioSourceCallback adapter_;
  HeadlessClientPump pump_;
  std::vector<std::string> archives_;
  std::vector<std::unique_ptr<ILoggerSegment>> segments_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> ended_{false};  // the stretch has arrived or failed: later events are not news
  std::atomic<bool> interrupted_{false};
  bool pumpStarted_ = false;
};

}  // namespace kestrune
