// A receiver of the server's replies that handles none of them: every callback returns false
// (not handled) and deletes a segment handed over. A class that needs a few of the callbacks
// derives from it and overrides those.
#pragma once

#include "protocol/IClient2.h"
#include "segments/ILoggerSegment.h"

namespace kestrune {

class Client2Defaults : public IClient2 {
 public:
  bool OnArrayOverflowError(const char*, uint32_t, uint32_t) override { return false; }
  bool ArchiveIndexBegin(uint32_t, const char*) override { return false; }
  bool ArchiveIndexEnd() override { return false; }
  bool ArchiveIndexItem(ILoggerSegment* segment) override { return Drop(segment); }
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override { return Drop(segment); }
  bool ArchiveListBegin(uint32_t, const char*) override { return false; }
  bool ArchiveListEnd() override { return false; }
  bool ArchiveListItem(const char*) override { return false; }
  bool ArchiveStatus(uint64_t, uint64_t, uint32_t, uint16_t, uint16_t) override { return false; }
  bool ArchiveStatusError(uint32_t, const char*) override { return false; }
  bool AttachToArchiveResult(uint32_t, const char*) override { return false; }
  bool AudioBegin(int64_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, bool, bool) override { return false; }
  bool AudioEnd() override { return false; }
  bool AudioError(uint32_t, const char*) override { return false; }
  bool ConnectResult(uint32_t, const char*) override { return false; }
  bool OnConnect() override { return false; }
  bool OnConnectFailed() override { return false; }
  bool OnConnectInit() override { return false; }
  bool OnConnectionLost() override { return false; }
  bool OnConnectionRefused() override { return false; }
  bool ServerVersionResult(uint32_t, uint32_t, uint32_t, uint32_t) override { return false; }

 private:
  static bool Drop(ILoggerSegment* segment) {
    delete segment;
    return false;
  }
};

}  // namespace kestrune
