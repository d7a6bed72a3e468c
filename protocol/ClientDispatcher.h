// The process-wide receiver of the connection's (and a file source's) replies: each IClient2
// call is queued for the window thread through a pool of 128 messages, while audio bytes go
// straight into the installed audio sink on the producing thread.
// The window side registers its queue and notifier with RegisterWindow, drains the queue when
// notified (DrainQueue) and runs each message with Dispatch on its own thread.
// Forwarders return false when the call was lost (see Client2MsgEnc); callers may ignore it.
// Threads: forwarders and WriteAudio on producing threads; SetAudioSink, RegisterWindow,
// DrainQueue and Dispatch on the window thread.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/IWrite1.h"
#include "protocol/Client2MsgEnc.h"
#include "protocol/Client2WriteMsg.h"
#include "protocol/IClient2.h"

namespace kestrune {

class ClientDispatcher : public IClient2 {
 public:
  ClientDispatcher();
  ~ClientDispatcher() override;
  ClientDispatcher(const ClientDispatcher&) = delete;
  ClientDispatcher& operator=(const ClientDispatcher&) = delete;

  // The process-wide dispatcher, made on first use, never destroyed (the connection thread
  // may still use it while the process exits).
  static ClientDispatcher& Instance();

  // The client message queue and the window side's notifier; both null unregisters.
  void RegisterWindow(Client2MsgQueue* queue, IClientNotify* window) { writeMsg_.Register(queue, window); }

  // The sink for audio bytes; null drops them. Returns once the previous sink is no longer
  // being written to, so the caller may destroy it; a sink whose Write blocks must be made to
  // return first (stopped).
  void SetAudioSink(IWrite1* sink);
  IWrite1* GetAudioSink() const;
  // Passes bytes to the sink on the calling thread and ignores its result; without a sink it
  // pauses 50 ms and drops them. Always true.
  bool WriteAudio(const void* data, uint32_t size);


  Client2MsgEnc& Encoder() { return encoder_; }

  // Runs `message` as a call on `target` (identifiers below 20) and releases it in every case;
  // the target's result, false for an unknown identifier. A segment goes to the target.
  static bool Dispatch(Client2Msg* message, IClient2& target);
  // Takes out, without waiting, the messages queued when it starts and dispatches them in
  // order; the number dispatched. Messages queued meanwhile are left for the next drain,
  // which their own notification asks for.
  static uint32_t DrainQueue(Client2MsgQueue& queue, IClient2& target);
  // Releases every queued message without running it.
  static uint32_t DiscardQueue(Client2MsgQueue& queue);

  bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) override;
  bool ArchiveIndexBegin(uint32_t code, const char* message) override;
  bool ArchiveIndexEnd() override;
  bool ArchiveIndexItem(ILoggerSegment* segment) override;
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override;
  bool ArchiveListBegin(uint32_t code, const char* message) override;
  bool ArchiveListEnd() override;
  bool ArchiveListItem(const char* name) override;
  bool ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                     uint16_t status5) override;
  bool ArchiveStatusError(uint32_t code, const char* message) override;
  bool AttachToArchiveResult(uint32_t code, const char* message) override;
  bool AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                  uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) override;
  bool AudioEnd() override;
  bool AudioError(uint32_t code, const char* message) override;
  bool ConnectResult(uint32_t code, const char* message) override;
  bool OnConnect() override;
  bool OnConnectFailed() override;
  bool OnConnectInit() override;
  bool OnConnectionLost() override;
  bool OnConnectionRefused() override;
  bool ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3, uint32_t version4) override;

 private:
  Client2WriteMsg writeMsg_;
  Client2MsgEnc encoder_{writeMsg_};
  // Held while the sink is written to and while it is replaced.
  mutable std::mutex sinkLock_;
  IWrite1* sink_ = nullptr;
};

}  // namespace kestrune
