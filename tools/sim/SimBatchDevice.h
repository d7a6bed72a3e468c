// Gathers the messages a session writes in one step (a whole index reply, a burst of audio
// pieces) and hands them to the connection in blocks of about 16 KB, instead of one send per
// message: a 100,000-item index would otherwise cost as many system calls and packets.
// Failures: once a block fails to go out, every later write fails too.
// Threads: the session's own thread only (it is the connection's one writer), so Lock and
// Unlock only mark message ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/IWriteDevice.h"

namespace kestrune {

class SimBatchDevice : public IWriteDevice {
 public:
  explicit SimBatchDevice(IWriteDevice& target) : target_(target) {}

  void Lock() override {}
  bool Write(const void* buffer, uint32_t length) override;
  // A message is complete: it goes out now, unless a batch is open and the block is not full.
  bool Unlock() override;

  void BeginBatch() { ++depth_; }
  // Closes a batch; the outermost one sends what is gathered.
  bool EndBatch();
  bool Flush();

  static constexpr size_t kBlockBytes = 16 * 1024;

 private:
  IWriteDevice& target_;
  std::vector<uint8_t> pending_;
  int depth_ = 0;
  bool failed_ = false;
};

}  // namespace kestrune
