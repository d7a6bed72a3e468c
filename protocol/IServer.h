// The client's requests as calls, in identifier order after OnArrayOverflowError
// (identifiers 1, 3, 8 and 9 have no operation). The encoder writes each call as one
// message and returns true when all of it went out; on the server side a handler receives
// them from the decoder, and false there ends the connection. Texts are zero-terminated;
// a decoded text is null when it was empty.
// Any thread may send; the connection's write lock keeps messages whole.
#pragma once

#include <cstdint>

#include "protocol/IArrayOverflow.h"

namespace kestrune {

class IServer : public IArrayOverflow {
 public:
  virtual bool AttachToArchive(const char* archiveName) = 0;                      // 0
  virtual bool Connect(const char* user, const char* passwordDigest) = 0;         // 2
  virtual bool Pong() = 0;                                                        // 4
  virtual bool AudioRequest(int64_t startTicks, uint32_t offsetMs, uint32_t lengthMs) = 0;  // 5
  virtual bool IndexRequest(int64_t firstTicks, int64_t lastTicks) = 0;           // 6
  virtual bool ArchiveListRequest(uint32_t value) = 0;                            // 7
};

// What a server implements to receive requests: the requests plus those without an
// operation of their own (identifiers 1, 8 and 9), which are accepted as they are.
class IServerHandler : public IServer {
 public:
  virtual bool UnnamedRequest(uint8_t id) {
    (void)id;
    return true;
  }
};

}  // namespace kestrune
