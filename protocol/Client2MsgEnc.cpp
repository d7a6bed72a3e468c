/*
 * Implements each IClient2 call by taking a Client2Msg from the pool, storing the call's arguments
 * in it and handing it to the writer. Take decides how long to wait for a free message, using an
 * abort flag that AbortWaitsWhen installs per thread. Send closes any open index batch before
 * queuing a different call, and releases a message the writer refuses. ArchiveIndexItem keeps the
 * batch queued last in openBatch_ under batchLock_ and adds to it until the receiver seals it or
 * it fills.
 */
#include "protocol/Client2MsgEnc.h"

#include "segments/ILoggerSegment.h"

namespace kestrune {

namespace {

using Id = Client2MsgId;

// The per-thread abort flag for pool waits, installed and restored by AbortWaitsWhen; null means a
// wait has no limit.
thread_local const std::atomic<bool>* tlsAbortWaits = nullptr;

// A pool wait looks at its abort flag this often.
constexpr uint32_t kAbortCheckMs = 50;

}  // namespace

Client2MsgEnc::Client2MsgEnc(IClient2WriteMsg& writer, uint32_t poolSize) : writer_(writer) {
  (void)pool_.Create(poolSize);  // a short pool only makes producers wait sooner
}

// Disabling the pool wakes producers still waiting in Take, which then return null.
Client2MsgEnc::~Client2MsgEnc() { pool_.Disable(); }

// Saving the previous flag lets these scopes nest; the destructor puts it back.
Client2MsgEnc::AbortWaitsWhen::AbortWaitsWhen(const std::atomic<bool>* abort) : previous_(tlsAbortWaits) {
  tlsAbortWaits = abort;
}

Client2MsgEnc::AbortWaitsWhen::~AbortWaitsWhen() { tlsAbortWaits = previous_; }

Client2Msg* Client2MsgEnc::Take(Client2MsgId id) {
  const std::atomic<bool>* abort = tlsAbortWaits;
  Client2Msg* message = nullptr;
  // A free message is always taken, even when stopping (the attempt's last report still goes
  // out); only a wait for one is abandoned.
  uint32_t waitMs = 0;
  for (;;) {
    bool timedOut = false;
    // The first attempt waits 0 ms, so a free message is taken at once. Later attempts wait 50 ms
    // at a time when a flag is set, checking it after each wait, or wait without limit otherwise.
    message = pool_.Get(waitMs, timedOut);
    if (message != nullptr) break;
    if (!timedOut) return nullptr;  // shut down
    if (abort != nullptr && abort->load()) return nullptr;
    waitMs = abort != nullptr ? kAbortCheckMs : kInfiniteMs;
  }
  message->id = id;
  return message;
}

void Client2MsgEnc::CloseBatch() {
  std::lock_guard hold(batchLock_);
  openBatch_ = nullptr;
}

bool Client2MsgEnc::Send(Client2Msg* message) {
  // Closing before the write means that an item after this call starts a new batch queued behind
  // it, never joining one queued earlier.
  if (message->id != Client2MsgId::kArchiveIndexItem) CloseBatch();
  if (writer_.Write(message)) return true;
  // A refused message goes back to the pool, and the call is lost.
  message->Release();
  return false;
}

bool Client2MsgEnc::Simple(Client2MsgId id) {
  Client2Msg* message = Take(id);
  return message != nullptr && Send(message);
}

bool Client2MsgEnc::CodeAndText(Client2MsgId id, uint32_t code, const char* text) {
  Client2Msg* message = Take(id);
  if (message == nullptr) return false;
  message->numbers[0] = code;
  message->SetText(text, Client2Msg::kTextLimit);
  return Send(message);
}

bool Client2MsgEnc::Segment(Client2MsgId id, ILoggerSegment* segment) {
  Client2Msg* message = Take(id);
  if (message == nullptr) {
    // With no message the segment is still consumed here, so the caller never owns it after the
    // call.
    delete segment;
    return false;
  }
  message->SetSegment(segment);
  return Send(message);
}

// Not turned into a message: returning false reports it as unhandled.
bool Client2MsgEnc::OnArrayOverflowError(const char*, uint32_t, uint32_t) { return false; }
bool Client2MsgEnc::ArchiveIndexBegin(uint32_t code, const char* message) {
  return CodeAndText(Id::kArchiveIndexBegin, code, message);
}
bool Client2MsgEnc::ArchiveIndexEnd() { return Simple(Id::kArchiveIndexEnd); }
bool Client2MsgEnc::ArchiveIndexItem(ILoggerSegment* segment) {
  {
    std::lock_guard hold(batchLock_);
    // AddToBatch refuses once the window thread has sealed the batch, the batch holds 512 items,
    // or the message went back to the pool; a new message is needed then. Example: a slow receiver
    // lets items 1 to 512 share one message, and item 513 opens the next.
    if (openBatch_ != nullptr && openBatch_->AddToBatch(segment)) return true;
    openBatch_ = nullptr;
  }
  // The pool wait happens without batchLock_, so other producers are not held up by it.
  Client2Msg* message = Take(Id::kArchiveIndexItem);
  if (message == nullptr) {
    delete segment;
    return false;
  }
  message->OpenBatch(segment);
  // Queued and remembered in one step, so that no other producer's batch comes in between.
  std::lock_guard hold(batchLock_);
  if (!writer_.Write(message)) {
    message->Release();
    return false;
  }
  openBatch_ = message;
  return true;
}
bool Client2MsgEnc::ArchiveIndexNewItem(ILoggerSegment* segment) { return Segment(Id::kArchiveIndexNewItem, segment); }
bool Client2MsgEnc::ArchiveListBegin(uint32_t code, const char* message) {
  return CodeAndText(Id::kArchiveListBegin, code, message);
}
bool Client2MsgEnc::ArchiveListEnd() { return Simple(Id::kArchiveListEnd); }

bool Client2MsgEnc::ArchiveListItem(const char* name) {
  Client2Msg* message = Take(Id::kArchiveListItem);
  if (message == nullptr) return false;
  // Archive names are cut to 31 characters instead of the 256 allowed for other texts.
  message->SetText(name, Client2Msg::kArchiveNameLimit);
  return Send(message);
}

bool Client2MsgEnc::ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                                  uint16_t status5) {
  Client2Msg* message = Take(Id::kArchiveStatus);
  if (message == nullptr) return false;
  message->numbers[0] = status1;
  message->numbers[1] = status2;
  // The narrower status values widen into the 64-bit slots.
  message->numbers[2] = status3;
  message->numbers[3] = status4;
  message->numbers[4] = status5;
  return Send(message);
}

bool Client2MsgEnc::ArchiveStatusError(uint32_t code, const char* message) {
  return CodeAndText(Id::kArchiveStatusError, code, message);
}
bool Client2MsgEnc::AttachToArchiveResult(uint32_t code, const char* message) {
  return CodeAndText(Id::kAttachToArchiveResult, code, message);
}

bool Client2MsgEnc::AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                               uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) {
  Client2Msg* message = Take(Id::kAudioBegin);
  if (message == nullptr) return false;
  // The cast keeps the bit pattern of a negative start; the two flags become 1 or 0.
  message->numbers[0] = static_cast<uint64_t>(startTicks);
  message->numbers[1] = bitrateCode;
  message->numbers[2] = sampleRate;
  message->numbers[3] = formatByte;
  message->numbers[4] = groupSamples;
  message->numbers[5] = groupBytes;
  message->numbers[6] = skim ? 1 : 0;
  message->numbers[7] = endFlag ? 1 : 0;
  return Send(message);
}

bool Client2MsgEnc::AudioEnd() { return Simple(Id::kAudioEnd); }
bool Client2MsgEnc::AudioError(uint32_t code, const char* message) {
  return CodeAndText(Id::kAudioError, code, message);
}
bool Client2MsgEnc::ConnectResult(uint32_t code, const char* message) {
  return CodeAndText(Id::kConnectResult, code, message);
}
bool Client2MsgEnc::OnConnect() { return Simple(Id::kOnConnect); }
bool Client2MsgEnc::OnConnectFailed() { return Simple(Id::kOnConnectFailed); }
bool Client2MsgEnc::OnConnectInit() { return Simple(Id::kOnConnectInit); }
bool Client2MsgEnc::OnConnectionLost() { return Simple(Id::kOnConnectionLost); }
bool Client2MsgEnc::OnConnectionRefused() { return Simple(Id::kOnConnectionRefused); }

bool Client2MsgEnc::ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3, uint32_t version4) {
  Client2Msg* message = Take(Id::kServerVersionResult);
  if (message == nullptr) return false;
  message->numbers[0] = version1;
  message->numbers[1] = version2;
  message->numbers[2] = version3;
  message->numbers[3] = version4;
  return Send(message);
}

}  // namespace kestrune
