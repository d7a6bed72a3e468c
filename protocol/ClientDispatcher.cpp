/*
 * Bridges producing threads and the window thread. The IClient2 forwarders pass each call to
 * encoder_, which is built on writeMsg_ and queues the call for the registered window side. The
 * window thread later empties the queue with DrainQueue. The static Dispatch turns each message
 * back into the same call on its own IClient2 target and then releases it. Audio bytes skip the
 * queue: WriteAudio writes them to sink_ under sinkLock_, so SetAudioSink cannot swap the sink in
 * the middle of a write.
 */
#include "protocol/ClientDispatcher.h"

#include "foundation/TickCount.h"

namespace kestrune {

namespace {

// 50 ms per call means a producer with no sink makes at most about 20 WriteAudio calls a second.
constexpr uint32_t kNoSinkPauseMs = 50;

const char* Text(const Client2Msg& m) { return m.GetText(); }
// Numbers are stored by argument position; U32 converts entry i to the uint32_t parameter type.
uint32_t U32(const Client2Msg& m, int i) { return static_cast<uint32_t>(m.numbers[i]); }

}  // namespace

ClientDispatcher::ClientDispatcher() = default;

// Only instances other than Instance() reach this, because the process-wide object is never
// deleted.
ClientDispatcher::~ClientDispatcher() { encoder_.Shutdown(); }

ClientDispatcher& ClientDispatcher::Instance() {
  // The object is heap-allocated and never deleted, so no static destructor runs at exit while the
  // connection thread may still call it. Initialising a function-local static is thread-safe in
  // C++11.
  static ClientDispatcher* instance = new ClientDispatcher;
  return *instance;
}

void ClientDispatcher::SetAudioSink(IWrite1* sink) {
  // Taking the lock waits for any WriteAudio that is inside sink_->Write. This is why the old sink
  // may be destroyed once this returns.
  std::lock_guard hold(sinkLock_);
  sink_ = sink;
}

IWrite1* ClientDispatcher::GetAudioSink() const {
  std::lock_guard hold(sinkLock_);
  return sink_;
}

bool ClientDispatcher::WriteAudio(const void* data, uint32_t size) {
  {
    std::lock_guard hold(sinkLock_);
    if (sink_ != nullptr) {
      (void)sink_->Write(data, size);
      return true;
    }
  }
  // Nobody listens: hold the producer back a little instead of letting it spin through a
  // stream nobody wants.
  SleepMs(kNoSinkPauseMs);
  return true;
}

bool ClientDispatcher::Dispatch(Client2Msg* message, IClient2& target) {
  // A null message has nothing to release, so this returns before the Release at the end.
  if (message == nullptr) return false;
  const Client2Msg& m = *message;
  bool result = false;
  using Id = Client2MsgId;
  // Each case reads numbers[i] in argument order and the message's single text through GetText.
  switch (m.id) {
    case Id::kArchiveIndexBegin: result = target.ArchiveIndexBegin(U32(m, 0), Text(m)); break;
    case Id::kArchiveIndexEnd: result = target.ArchiveIndexEnd(); break;
    case Id::kArchiveIndexItem: {
      // Sealed first: the producer may still be adding to a batch it queued.
      const uint32_t count = message->SealBatch();
      result = count > 0;
      // The target call comes before `&& result`, so every segment is handed over even after a
      // failure. With 3 segments where the second call returns false, all three are called and the
      // result is false.
      for (uint32_t i = 0; i < count; ++i) result = target.ArchiveIndexItem(message->TakeBatchSegment(i)) && result;
      break;
    }
    case Id::kArchiveIndexNewItem: result = target.ArchiveIndexNewItem(message->TakeSegment()); break;
    case Id::kArchiveListBegin: result = target.ArchiveListBegin(U32(m, 0), Text(m)); break;
    case Id::kArchiveListEnd: result = target.ArchiveListEnd(); break;
    case Id::kArchiveListItem: result = target.ArchiveListItem(Text(m)); break;
    case Id::kArchiveStatus:
      result = target.ArchiveStatus(m.numbers[0], m.numbers[1], U32(m, 2), static_cast<uint16_t>(m.numbers[3]),
                                    static_cast<uint16_t>(m.numbers[4]));
      break;
    case Id::kArchiveStatusError: result = target.ArchiveStatusError(U32(m, 0), Text(m)); break;
    case Id::kAttachToArchiveResult: result = target.AttachToArchiveResult(U32(m, 0), Text(m)); break;
    case Id::kAudioBegin:
      result = target.AudioBegin(static_cast<int64_t>(m.numbers[0]), U32(m, 1), U32(m, 2),
                                 static_cast<uint8_t>(m.numbers[3]), U32(m, 4), U32(m, 5), m.numbers[6] != 0,
                                 m.numbers[7] != 0);
      break;
    case Id::kAudioEnd: result = target.AudioEnd(); break;
    case Id::kAudioError: result = target.AudioError(U32(m, 0), Text(m)); break;
    case Id::kConnectResult: result = target.ConnectResult(U32(m, 0), Text(m)); break;
    case Id::kOnConnect: result = target.OnConnect(); break;
    case Id::kOnConnectFailed: result = target.OnConnectFailed(); break;
    case Id::kOnConnectInit: result = target.OnConnectInit(); break;
    case Id::kOnConnectionLost: result = target.OnConnectionLost(); break;
    case Id::kOnConnectionRefused: result = target.OnConnectionRefused(); break;
    case Id::kServerVersionResult:
      result = target.ServerVersionResult(U32(m, 0), U32(m, 1), U32(m, 2), U32(m, 3));
      break;
    default: break;  // not a call: released unrun
  }
  // Release runs after the target call returns, in every case, including unknown identifiers and
  // failed calls.
  message->Release();
  return result;
}

uint32_t ClientDispatcher::DrainQueue(Client2MsgQueue& queue, IClient2& target) {
  uint32_t done = 0;
  // The count is taken once. If 5 are queued at the start and 2 more arrive during the drain,
  // exactly 5 are dispatched; a failed Get ends the loop early with fewer.
  for (uint32_t n = queue.GetCount(); n > 0; --n) {
    Client2Msg* message = nullptr;
    bool timedOut = false;
    // A timeout of 0 means Get never waits; timedOut is not inspected.
    if (!queue.Get(message, 0, timedOut)) break;
    (void)Dispatch(message, target);
    ++done;
  }
  return done;
}

uint32_t ClientDispatcher::DiscardQueue(Client2MsgQueue& queue) {
  uint32_t done = 0;
  Client2Msg* message = nullptr;
  bool timedOut = false;
  // There is no starting count: the loop releases until Get reports nothing. Messages added
  // meanwhile are discarded too.
  while (queue.Get(message, 0, timedOut)) {
    message->Release();
    ++done;
  }
  return done;
}

// Always false, whatever field overflowed.
bool ClientDispatcher::OnArrayOverflowError(const char*, uint32_t, uint32_t) { return false; }
bool ClientDispatcher::ArchiveIndexBegin(uint32_t code, const char* message) {
  // Each forwarder returns the encoder's result, which is false when the call was lost.
  return encoder_.ArchiveIndexBegin(code, message);
}
bool ClientDispatcher::ArchiveIndexEnd() { return encoder_.ArchiveIndexEnd(); }
bool ClientDispatcher::ArchiveIndexItem(ILoggerSegment* segment) { return encoder_.ArchiveIndexItem(segment); }
bool ClientDispatcher::ArchiveIndexNewItem(ILoggerSegment* segment) { return encoder_.ArchiveIndexNewItem(segment); }
bool ClientDispatcher::ArchiveListBegin(uint32_t code, const char* message) {
  return encoder_.ArchiveListBegin(code, message);
}
bool ClientDispatcher::ArchiveListEnd() { return encoder_.ArchiveListEnd(); }
bool ClientDispatcher::ArchiveListItem(const char* name) { return encoder_.ArchiveListItem(name); }
bool ClientDispatcher::ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                                     uint16_t status5) {
  return encoder_.ArchiveStatus(status1, status2, status3, status4, status5);
}
bool ClientDispatcher::ArchiveStatusError(uint32_t code, const char* message) {
  return encoder_.ArchiveStatusError(code, message);
}
bool ClientDispatcher::AttachToArchiveResult(uint32_t code, const char* message) {
  return encoder_.AttachToArchiveResult(code, message);
}
bool ClientDispatcher::AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                                  uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) {
  return encoder_.AudioBegin(startTicks, bitrateCode, sampleRate, formatByte, groupSamples, groupBytes, skim, endFlag);
}
bool ClientDispatcher::AudioEnd() { return encoder_.AudioEnd(); }
bool ClientDispatcher::AudioError(uint32_t code, const char* message) { return encoder_.AudioError(code, message); }
bool ClientDispatcher::ConnectResult(uint32_t code, const char* message) {
  return encoder_.ConnectResult(code, message);
}
bool ClientDispatcher::OnConnect() { return encoder_.OnConnect(); }
bool ClientDispatcher::OnConnectFailed() { return encoder_.OnConnectFailed(); }
bool ClientDispatcher::OnConnectInit() { return encoder_.OnConnectInit(); }
bool ClientDispatcher::OnConnectionLost() { return encoder_.OnConnectionLost(); }
bool ClientDispatcher::OnConnectionRefused() { return encoder_.OnConnectionRefused(); }
bool ClientDispatcher::ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3, uint32_t version4) {
  return encoder_.ServerVersionResult(version1, version2, version3, version4);
}

}  // namespace kestrune
