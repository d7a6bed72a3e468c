// The audio sink of a save or a mail: passes the bytes on to the file writer and, at the first
// write that fails (a full disk, the file size limit), posts one document event so that the
// window thread ends the save. The writer itself refuses every later write.
//
// Threads: Write on the producing thread (connection or file source) while the sink is
// installed; Attach and Detach on the window thread while it is not (the dispatcher's sink
// change orders the two). BytesWritten from any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/IWrite1.h"

namespace kestrune {

class CKestruneFileWriter;
class IDocEventPoster;

class FileWriterSink final : public IWrite1 {
 public:
  // Bytes go to `writer`; the first failure posts `code` with `serial` to `poster` (which may
  // be null). Both outlive the attachment.
  void Attach(CKestruneFileWriter* writer, IDocEventPoster* poster, int code, intptr_t serial);
  void Detach();

  // False when no writer is attached or the writer refused the bytes.
  [[nodiscard]] bool Write(const void* data, uint32_t size) override;
  bool Failed() const { return failed_.load(); }
  // The bytes the writer took since Attach (a progress figure: it may lag a write in flight).
  uint64_t BytesWritten() const { return written_.load(std::memory_order_relaxed); }

 private:
  CKestruneFileWriter* writer_ = nullptr;
  IDocEventPoster* poster_ = nullptr;
  int code_ = 0;
  intptr_t serial_ = 0;
  std::atomic<bool> failed_{false};
  std::atomic<uint64_t> written_{0};
};

}  // namespace kestrune
