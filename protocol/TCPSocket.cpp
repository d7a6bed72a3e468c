/*
 * Wraps the attached transport for the codec. Writes between Lock and Unlock are gathered in
 * pending_ and sent on the transport captured at Lock; writes outside a lock and all reads go
 * straight to the current transport. The transport pointer is swapped atomically, and each call
 * works on its own shared copy, so Attach, Detach or the destructor can replace or close the
 * transport while another thread is inside a call. Writes, reads and seeds are also recorded
 * through logger_, which Attach opens only when the protocol log is on and its marker is present.
 */
#include "protocol/TCPSocket.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/ByteWriter.h"
#include "foundation/TickCount.h"

namespace kestrune {

namespace {

// Names each socket's log file: the process and the socket's place among the process's sockets.
uint64_t NextLogId() {
  static std::atomic<uint32_t> serial{0};
  // The process id goes above bit 16, and the low 16 bits hold a per-process counter that wraps:
  // pid 1234 with the third socket gives (1234 << 16) | 3.
  return (static_cast<uint64_t>(static_cast<uint32_t>(getpid())) << 16) | (++serial & 0xFFFFu);
}

}  // namespace

TCPSocket::TCPSocket(bool protocolLog) : protocolLog_(protocolLog), logId_(NextLogId()) {}

TCPSocket::~TCPSocket() {
  std::shared_ptr<DataTransport> transport = transport_.exchange(nullptr);
  if (transport) transport->Close();
  logger_.Close();
}

void TCPSocket::Attach(std::shared_ptr<DataTransport> transport, const std::function<void()>& whileWritesHeld) {
  if (protocolLog_ && BinLogger::MarkerPresent()) {
    const std::string path = BinLogger::LogFilePath(logId_);
    if (!logger_.Open(path)) {
      // The connection goes on unlogged; whoever switched the log on learns why it is missing.
      const int error = errno;
      std::fprintf(stderr, "Protocol log: unable to open %s: %s\n", path.c_str(), std::strerror(error));
    }
  }
  std::shared_ptr<DataTransport> old;
  {
    std::lock_guard hold(writeLock_);
    old = transport_.exchange(std::move(transport));
    // The callback runs before writeLock_ is released, so no message can begin between the swap
    // and the callback, and the first message on the new transport sees its effect.
    if (whileWritesHeld) whileWritesHeld();
  }
  // A caller still inside a call on the old transport keeps it alive until it returns.
  if (old) old->Close();
}

void TCPSocket::Detach() {
  logger_.Close();
  // The transport is only closed and stays in place until the next Attach or the destructor
  // replaces it.
  std::shared_ptr<DataTransport> transport = transport_.load();
  if (transport) transport->Close();
}

void TCPSocket::RecordSeeds(uint32_t decoderSeed, uint32_t encoderSeed) {
  uint8_t bytes[8];
  ByteWriter out(bytes, sizeof bytes);
  out.U32(decoderSeed);
  out.U32(encoderSeed);
  // Both seeds are serialised into one buffer and logged as two four-byte records: the first half
  // holds the decoder seed, the second half the encoder seed.
  logger_.WriteRecord(BinLogger::kRecordDecoderSeed, bytes, 4);
  logger_.WriteRecord(BinLogger::kRecordEncoderSeed, bytes + 4, 4);
}

void TCPSocket::Lock() {
  writeLock_.lock();
  lockOwner_.store(std::this_thread::get_id());
  // A message goes to the connection it was begun on, even if another one is attached
  // meanwhile.
  messageTransport_ = transport_.load();
  // These are reset for each message, so a failure in one message does not carry into the next.
  messageFailed_ = false;
  pendingBytes_ = 0;
}

bool TCPSocket::Unlock() {
  bool ok = !messageFailed_;
  // A message whose pieces all fit in pending_ goes out here as a single Send. If an earlier piece
  // failed, the message reports false and nothing more is sent.
  if (ok && pendingBytes_ > 0) ok = messageTransport_ && FlushPending(*messageTransport_);
  pendingBytes_ = 0;
  messageTransport_.reset();
  // lockOwner_ is cleared before the unlock, so that a later Write from this thread outside a lock
  // is not taken for gathering.
  lockOwner_.store(std::thread::id());
  writeLock_.unlock();
  return ok;
}

bool TCPSocket::SendNow(DataTransport& transport, const void* buffer, uint32_t length) {
  // Send takes a signed 32-bit length, so a length above 0x7FFFFFFF is refused instead of turning
  // negative. A short send counts as a failure.
  if (length > 0x7FFFFFFFu) return false;
  return transport.Send(buffer, static_cast<int32_t>(length)) == static_cast<int32_t>(length);
}

bool TCPSocket::FlushPending(DataTransport& transport) {
  const uint32_t bytes = pendingBytes_;
  pendingBytes_ = 0;
  return bytes == 0 || SendNow(transport, pending_, bytes);
}

bool TCPSocket::Write(const void* buffer, uint32_t length) {
  logger_.WriteRecord(BinLogger::kRecordWrite, buffer, length);
  // Only the thread that took Lock gathers; a Write from any other thread is sent at once.
  const bool gathering = lockOwner_.load() == std::this_thread::get_id();
  std::shared_ptr<DataTransport> transport = gathering ? messageTransport_ : transport_.load();
  if (!transport) {
    if (gathering) messageFailed_ = true;
    return false;
  }
  if (length == 0) return true;
  if (!gathering) return SendNow(*transport, buffer, length);

  if (messageFailed_) return false;
  // Pending bytes are flushed first, which keeps the wire order equal to the order of the Writes.
  // For example, with 100 bytes pending and a piece that would pass kPendingCapacity, the 100
  // bytes go out before the piece.
  if (pendingBytes_ + static_cast<uint64_t>(length) > kPendingCapacity) {
    if (!FlushPending(*transport)) {
      messageFailed_ = true;
      return false;
    }
  }
  // A piece larger than the whole buffer skips it and is sent directly; the flush above has
  // already emptied the buffer.
  if (length > kPendingCapacity) {
    if (!SendNow(*transport, buffer, length)) {
      messageFailed_ = true;
      return false;
    }
    return true;
  }
  std::memcpy(pending_ + pendingBytes_, buffer, length);
  pendingBytes_ += length;
  return true;
}

bool TCPSocket::Read(void* buffer, uint32_t length) {
  std::shared_ptr<DataTransport> transport = transport_.load();
  if (!transport) return false;
  if (length == 0) return true;
  if (length > 0x7FFFFFFFu) return false;
  const int32_t got = transport->Receive(buffer, static_cast<int32_t>(length));
  // Zero or a negative count fails at once. A shorter positive count is logged as received but
  // still makes the read fail.
  if (got <= 0) return false;
  logger_.WriteRecord(BinLogger::kRecordRead, buffer, static_cast<uint32_t>(got));
  return static_cast<uint32_t>(got) == length;
}

int TCPSocket::Wait(uint32_t milliseconds) {
  std::shared_ptr<DataTransport> transport = transport_.load();
  if (!transport) return kWaitError;
  const int ready = transport->WaitReadable(milliseconds);
  if (ready == 1) return kWaitReady;
  if (ready == 0) return kWaitTimeout;
  return kWaitError;
}

int TCPSocket::ReadTimed(void* buffer, uint32_t count, uint32_t milliseconds) {
  auto* out = static_cast<uint8_t*>(buffer);
  const uint32_t start = GetTickCountMs();
  for (uint32_t i = 0; i < count; ++i) {
    // All bytes share one budget. Each wait gets what is left since start, so 500 ms with 320 used
    // leaves 180 ms. The unsigned subtraction stays correct across the 32-bit tick wrap.
    uint32_t left = kInfiniteMs;
    if (milliseconds != kInfiniteMs) {
      const uint32_t used = GetTickCountMs() - start;
      if (used >= milliseconds) return kWaitTimeout;
      left = milliseconds - used;
    }
    const int waited = Wait(left);
    if (waited == kWaitTimeout) return kWaitTimeout;
    if (waited != kWaitReady) return kWaitError;
    // Reading one byte at a time lets the time limit apply between bytes. Bytes already read stay
    // in the buffer when a later byte times out or fails.
    if (!Read(out + i, 1)) return kWaitError;
  }
  return kWaitReady;
}

}  // namespace kestrune
