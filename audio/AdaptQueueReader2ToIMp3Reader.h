// Lets the decoder pull its input from the block pipe. Read blocks until the asked bytes have
// arrived or the pipe is closed and drained (then fewer, 0 at the end). Decode thread only.
#pragma once

#include "audio/IMp3Reader.h"
#include "audio/QueueReader2.h"

namespace kestrune {

class AdaptQueueReader2ToIMp3Reader final : public IMp3Reader {
 public:
  explicit AdaptQueueReader2ToIMp3Reader(QueueReader2& pipe) : pipe_(pipe) {}
  uint32_t Read(void* buffer, uint32_t size) override { return pipe_.Read(buffer, size); }

 private:
  QueueReader2& pipe_;
};

}  // namespace kestrune
