// The player's receiver of decoded server messages on the connection thread. Replies and
// connection events are forwarded to the dispatcher's queue for the window thread; index items
// become CLoggerSegments; audio data goes straight to the
// dispatcher's audio sink, or is dropped while the audio gate is blocked; a Ping is answered
// with a Pong at once. After forwarding AudioBegin the connection thread waits until the window
// thread calls RequestStartAudio (or the connection is stopped).
// Every message call returns true (a well-formed message never ends the connection) except
// OnArrayOverflowError. Threads: message calls and hooks on the connection thread;
// RequestStartAudio, RequestStopAudio, Cancel and the getters on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/Win32Event.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/IServer.h"
#include "protocol/RPCInstance.h"

namespace kestrune {

class KestruneRPCCliInst : public RPCInstance {
 public:
  explicit KestruneRPCCliInst(ClientDispatcher& dispatcher);

  bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) override;
  bool ArchiveIndexBegin(uint32_t code, const char* message) override;
  bool ArchiveIndexEnd() override;
  bool ArchiveIndexItem(int64_t startTicks, uint32_t durationMs, bool skim) override;
  bool ArchiveIndexNewItem(int64_t startTicks, uint32_t durationMs, bool skim) override;
  bool ArchiveListBegin(uint32_t code, const char* message) override;
  bool ArchiveListEnd() override;
  bool ArchiveListItem(const char* archive) override;
  bool ArchiveStatusError(uint32_t code, const char* message) override;
  bool ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                     uint16_t status5) override;
  bool AttachToArchiveResult(uint32_t code, const char* message) override;
  bool AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                  uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) override;
  bool AudioData(const uint8_t* data, uint32_t size) override;
  bool AudioEnd() override;
  bool AudioError(uint32_t code, const char* message) override;
  bool ConnectResult(uint32_t code, const char* message) override;
  bool Ping() override;
  bool Pong() override;
  bool ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3, uint32_t version4) override;

  void OnConnectInit() override;
  bool OnConnect() override;
  void OnConnectFailed() override;
  void OnConnectionRefused() override;
  void OnConnectionLost() override;
  void OnIdle() override {}

  void SetConnection(IReadDevice* device, uint32_t peerAddress, uint16_t peerPort, IServer* encoder) override;
  void SetSeeds(uint32_t decoderSeed, uint32_t encoderSeed) override;
  void ClearConnection() override;
  void Cancel() override;
  void Reset() override;

  // Releases a connection thread waiting after AudioBegin.
  void RequestStartAudio();
  // Drops audio data from now until the next AudioBegin has been released.
  void RequestStopAudio();

  // ArchiveIndexItem messages since the last ArchiveIndexBegin.
  uint32_t GetIndexItemCount() const { return indexItemCount_.load(); }
  // The request encoder, from the first connection on; null before.
  IServer* GetEncoder() const { return encoder_.load(); }
  uint32_t GetPeerAddress() const { return peerAddress_.load(); }
  uint16_t GetPeerPort() const { return peerPort_.load(); }
  uint32_t GetDecoderSeed() const { return decoderSeed_.load(); }
  uint32_t GetEncoderSeed() const { return encoderSeed_.load(); }
  bool IsAudioBlocked() const { return audioBlocked_.load(); }
  // True while the connection is being stopped; waits of the connection thread end then.
  const std::atomic<bool>& CancelFlag() const { return cancelled_; }

 private:
  ILoggerSegment* MakeSegment(int64_t startTicks, uint32_t durationMs, bool skim);

  std::atomic<IServer*> encoder_{nullptr};
  std::atomic<IReadDevice*> readDevice_{nullptr};
  std::atomic<uint32_t> peerAddress_{0};
  std::atomic<uint16_t> peerPort_{0};
  std::atomic<uint32_t> decoderSeed_{0};
  std::atomic<uint32_t> encoderSeed_{0};
  ClientDispatcher& dispatcher_;
  Win32Event audioStart_{false, false};  // auto-reset, not signalled
  std::atomic<bool> audioBlocked_{true};
  std::atomic<uint32_t> indexItemCount_{0};
  std::atomic<bool> cancelled_{false};
};

}  // namespace kestrune
