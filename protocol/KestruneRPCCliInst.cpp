/*
 * Turns each decoded server message into a call on the ClientDispatcher and adds the small state
 * the connection thread needs: a count of index items, an audio gate, and the peer, seed and
 * encoder values set around a connection. Cancel and RequestStartAudio both signal the same
 * auto-reset event audioStart_, so either ends the wait in AudioBegin, and cancelled_ tells them
 * apart. Dispatcher results are always ignored.
 */
#include "protocol/KestruneRPCCliInst.h"

#include <new>

#include "segments/CLoggerSegment.h"

namespace kestrune {

namespace {

// The audio gate's wait looks at the cancel flag this often.
constexpr uint32_t kGateCheckMs = 50;

}  // namespace

KestruneRPCCliInst::KestruneRPCCliInst(ClientDispatcher& dispatcher) : dispatcher_(dispatcher) {}

// Returns false, the only message call here that does; the field name and sizes are not used.
bool KestruneRPCCliInst::OnArrayOverflowError(const char*, uint32_t, uint32_t) { return false; }

bool KestruneRPCCliInst::ArchiveIndexBegin(uint32_t code, const char* message) {
  // The count restarts here, so GetIndexItemCount covers only the current index listing;
  // ArchiveIndexNewItem never adds to it.
  indexItemCount_.store(0);
  (void)dispatcher_.ArchiveIndexBegin(code, message);
  return true;
}

bool KestruneRPCCliInst::ArchiveIndexEnd() {
  (void)dispatcher_.ArchiveIndexEnd();
  return true;
}

ILoggerSegment* KestruneRPCCliInst::MakeSegment(int64_t startTicks, uint32_t durationMs, bool skim) {
  // Gives null instead of throwing when allocation fails, and the callers then skip forwarding.
  return new (std::nothrow) CLoggerSegment(startTicks, durationMs, skim);
}

bool KestruneRPCCliInst::ArchiveIndexItem(int64_t startTicks, uint32_t durationMs, bool skim) {
  indexItemCount_.fetch_add(1);
  // Without memory there is no segment to hand on; the item is counted anyway.
  if (ILoggerSegment* segment = MakeSegment(startTicks, durationMs, skim)) (void)dispatcher_.ArchiveIndexItem(segment);
  return true;
}

bool KestruneRPCCliInst::ArchiveIndexNewItem(int64_t startTicks, uint32_t durationMs, bool skim) {
  if (ILoggerSegment* segment = MakeSegment(startTicks, durationMs, skim)) {
    (void)dispatcher_.ArchiveIndexNewItem(segment);
  }
  return true;
}

bool KestruneRPCCliInst::ArchiveListBegin(uint32_t code, const char* message) {
  (void)dispatcher_.ArchiveListBegin(code, message);
  return true;
}

bool KestruneRPCCliInst::ArchiveListEnd() {
  (void)dispatcher_.ArchiveListEnd();
  return true;
}

bool KestruneRPCCliInst::ArchiveListItem(const char* archive) {
  (void)dispatcher_.ArchiveListItem(archive);
  return true;
}

bool KestruneRPCCliInst::ArchiveStatusError(uint32_t code, const char* message) {
  (void)dispatcher_.ArchiveStatusError(code, message);
  return true;
}

bool KestruneRPCCliInst::ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                                       uint16_t status5) {
  (void)dispatcher_.ArchiveStatus(status1, status2, status3, status4, status5);
  return true;
}

bool KestruneRPCCliInst::AttachToArchiveResult(uint32_t code, const char* message) {
  (void)dispatcher_.AttachToArchiveResult(code, message);
  return true;
}

bool KestruneRPCCliInst::AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate,
                                    uint8_t formatByte, uint32_t groupSamples, uint32_t groupBytes, bool skim,
                                    bool endFlag) {
  // Clears a signal left from an earlier RequestStartAudio, so only a release given after this
  // AudioBegin was forwarded lets the connection thread go on.
  audioStart_.Reset();
  (void)dispatcher_.AudioBegin(startTicks, bitrateCode, sampleRate, formatByte, groupSamples, groupBytes, skim,
                               endFlag);
  // The window thread sets up the receiving side first, so no data overtakes its AudioBegin.
  // A stop ends the wait too, with the gate left blocked.
  while (audioStart_.Wait(kGateCheckMs) != kWaitReady) {
    if (cancelled_.load()) return true;
  }
  // audioBlocked_ starts true and RequestStopAudio sets it, so AudioData drops everything until an
  // AudioBegin is released here.
  if (!cancelled_.load()) audioBlocked_.store(false);
  return true;
}

bool KestruneRPCCliInst::AudioData(const uint8_t* data, uint32_t size) {
  if (!audioBlocked_.load()) (void)dispatcher_.WriteAudio(data, size);
  return true;
}

bool KestruneRPCCliInst::AudioEnd() {
  (void)dispatcher_.AudioEnd();
  return true;
}

bool KestruneRPCCliInst::AudioError(uint32_t code, const char* message) {
  (void)dispatcher_.AudioError(code, message);
  return true;
}

bool KestruneRPCCliInst::ConnectResult(uint32_t code, const char* message) {
  (void)dispatcher_.ConnectResult(code, message);
  return true;
}

bool KestruneRPCCliInst::Ping() {
  // Before the first SetConnection there is no encoder and the Ping goes unanswered; the Pong's
  // result is ignored.
  if (IServer* encoder = encoder_.load()) (void)encoder->Pong();
  return true;
}

bool KestruneRPCCliInst::Pong() { return true; }

bool KestruneRPCCliInst::ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3,
                                             uint32_t version4) {
  (void)dispatcher_.ServerVersionResult(version1, version2, version3, version4);
  return true;
}

void KestruneRPCCliInst::OnConnectInit() { (void)dispatcher_.OnConnectInit(); }

bool KestruneRPCCliInst::OnConnect() {
  (void)dispatcher_.OnConnect();
  return true;
}

void KestruneRPCCliInst::OnConnectFailed() { (void)dispatcher_.OnConnectFailed(); }
void KestruneRPCCliInst::OnConnectionRefused() { (void)dispatcher_.OnConnectionRefused(); }
void KestruneRPCCliInst::OnConnectionLost() { (void)dispatcher_.OnConnectionLost(); }

void KestruneRPCCliInst::SetConnection(IReadDevice* device, uint32_t peerAddress, uint16_t peerPort,
                                       IServer* encoder) {
  readDevice_.store(device);
  peerAddress_.store(peerAddress);
  peerPort_.store(peerPort);
  encoder_.store(encoder);
}

void KestruneRPCCliInst::SetSeeds(uint32_t decoderSeed, uint32_t encoderSeed) {
  decoderSeed_.store(decoderSeed);
  encoderSeed_.store(encoderSeed);
}

// Leaves encoder_ and readDevice_ as they are, so GetEncoder stays non-null from the first
// connection on.
void KestruneRPCCliInst::ClearConnection() {
  peerAddress_.store(0);
  peerPort_.store(0);
  decoderSeed_.store(0);
  encoderSeed_.store(0);
}

void KestruneRPCCliInst::Cancel() {
  // Stored before the event is set, so a connection thread woken by the Set already sees
  // cancelled_ true.
  cancelled_.store(true);
  audioStart_.Set();
}

// Clears only the stop flag; audioBlocked_ is left as it is.
void KestruneRPCCliInst::Reset() { cancelled_.store(false); }

// A Set given before AudioBegin runs is wiped by its Reset, so this counts only once AudioBegin
// has been forwarded.
void KestruneRPCCliInst::RequestStartAudio() { audioStart_.Set(); }

// Takes effect at the next AudioData; only a later released AudioBegin clears it.
void KestruneRPCCliInst::RequestStopAudio() { audioBlocked_.store(true); }

}  // namespace kestrune
