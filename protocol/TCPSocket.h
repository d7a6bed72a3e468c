// One protocol connection as the codec sees it: exact-length reads, a readability wait, a
// write lock that keeps each message whole, and the protocol log of every piece written and
// read (when the log is switched on by its marker file).
// Between Lock and Unlock the pieces of a message are gathered and sent together at Unlock
// (still one log record per Write); a Write outside a Lock is sent at once.
// Failures: false or wait code 2; a socket without a transport behaves as a closed connection.
// Threads: one thread reads (Read, ReadTimed, Wait) and attaches; any thread writes between
// Lock and Unlock; Detach may come from any thread and wakes a pending Wait or Read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "protocol/BinLogger.h"
#include "protocol/DataTransport.h"
#include "protocol/IReadDevice.h"
#include "protocol/IWriteDevice.h"

namespace kestrune {

class TCPSocket : public IWriteDevice, public IReadDevice {
 public:
  // `protocolLog` false keeps this socket out of the protocol log whatever the marker says
  // (the server side of a test or simulator).
  explicit TCPSocket(bool protocolLog = true);
  ~TCPSocket() override;
  TCPSocket(const TCPSocket&) = delete;
  TCPSocket& operator=(const TCPSocket&) = delete;

  // Starts a connection: opens the protocol log when its marker exists (a log that cannot be
  // opened is reported in one line on standard error and stays off), then replaces (closes
  // and drops) any earlier transport with `transport`. A caller may keep its own reference
  // to the transport, for example to Close it from another thread. The swap waits for a
  // message being written to finish, and `whileWritesHeld` (when given) runs before any other
  // message can start: for a keystream that must change together with the transport. Never
  // called by a thread that holds the write lock.
  void Attach(std::shared_ptr<DataTransport> transport, const std::function<void()>& whileWritesHeld = {});
  // Ends a connection: closes the protocol log and the transport; the transport object
  // stays until the next Attach or the socket's end.
  void Detach();
  // Records the two scrambler seeds of a connection in the protocol log (types 3 and 4).
  void RecordSeeds(uint32_t decoderSeed, uint32_t encoderSeed);

  void Lock() override;
  bool Write(const void* buffer, uint32_t length) override;
  bool Unlock() override;

  bool Read(void* buffer, uint32_t length) override;
  int ReadTimed(void* buffer, uint32_t count, uint32_t milliseconds) override;
  int Wait(uint32_t milliseconds) override;

  // The number in this socket's log file name.
  uint64_t LogId() const { return logId_; }
  BinLogger& Logger() { return logger_; }

 private:
  bool SendNow(DataTransport& transport, const void* buffer, uint32_t length);
  bool FlushPending(DataTransport& transport);

  BinLogger logger_;
  std::atomic<std::shared_ptr<DataTransport>> transport_;
  std::mutex writeLock_;
  const bool protocolLog_;
  const uint64_t logId_;

  // The message being gathered by the thread that holds the write lock.
  std::atomic<std::thread::id> lockOwner_{};
  std::shared_ptr<DataTransport> messageTransport_;
  bool messageFailed_ = false;
  uint32_t pendingBytes_ = 0;
  static constexpr uint32_t kPendingCapacity = 8 * 1024;
  uint8_t pending_[kPendingCapacity];
};

}  // namespace kestrune
