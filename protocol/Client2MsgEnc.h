// Turns IClient2 calls into pooled Client2Msg messages for the window thread. Each call takes
// a message from a pool of 128, waiting while all are out, so a producer that outruns the
// window thread is held back rather than queueing without limit. False when the message could
// not be had (pool shut down, or the wait abandoned) or the writer refused it; the call is
// then lost, and a segment it carried is disposed of.
// Index items travel in batches (see Client2Msg): an item joins the batch queued last while the
// window thread has not taken it yet, and any other call closes that batch first, so the
// window thread sees every call in the order it was made.
// Calls come from producing threads (the connection thread, a file source thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/WaitObjectPool.h"
#include "protocol/Client2Msg.h"
#include "protocol/IClient2.h"
#include "protocol/IClient2WriteMsg.h"

namespace kestrune {

class Client2MsgEnc : public IClient2 {
 public:
  static constexpr uint32_t kPoolSize = 128;

  explicit Client2MsgEnc(IClient2WriteMsg& writer, uint32_t poolSize = kPoolSize);
  ~Client2MsgEnc() override;

  // While alive on a thread, that thread's waits for a free message end (and the call fails)
  // as soon as `*abort` is true. A connection thread uses it so that stopping the connection
  // never waits for the window thread to drain the queue.
  class AbortWaitsWhen {
   public:
    explicit AbortWaitsWhen(const std::atomic<bool>* abort);
    ~AbortWaitsWhen();
    AbortWaitsWhen(const AbortWaitsWhen&) = delete;
    AbortWaitsWhen& operator=(const AbortWaitsWhen&) = delete;

   private:
    const std::atomic<bool>* previous_;
  };


  // Messages not out at the moment.
  uint32_t GetFreeCount() const { return pool_.GetFreeCount(); }
  // Wakes and fails every waiting call, now and later (shutdown).
  void Shutdown() { pool_.Disable(); }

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
  Client2Msg* Take(Client2MsgId id);
  // Ends additions to the batch queued last: a call other than an item follows.
  void CloseBatch();
  bool Send(Client2Msg* message);
  bool Simple(Client2MsgId id);
  bool CodeAndText(Client2MsgId id, uint32_t code, const char* text);
  bool Segment(Client2MsgId id, ILoggerSegment* segment);

  IClient2WriteMsg& writer_;
  WaitObjectPool<Client2Msg> pool_;
  std::mutex batchLock_;
  // The batch queued last; it may have been taken (sealed) or even reused since, which the
  // message itself tells.
  Client2Msg* openBatch_ = nullptr;
};

}  // namespace kestrune
