// The server's replies and the connection's events as the window thread sees them. The RPC
// client (and a local file source) queue these calls; the window thread runs them on its own
// thread, in the order the server sent them. Texts are zero-terminated and null when empty.
// Times are ticks (100 ns since 1601-01-01, local standard time). A segment handed over is a
// new object the receiver owns from then on (and must delete, whatever it returns).
// Every operation returns false when it did not handle the call; nothing else follows from it.
// Called on the window thread (through Dispatch) or, on Client2MsgEnc, on a producing thread.
#pragma once

#include <cstdint>

namespace kestrune {

class ILoggerSegment;

class IClient2 {
 public:
  virtual ~IClient2() = default;
  virtual bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) = 0;  // 0
  virtual bool ArchiveIndexBegin(uint32_t code, const char* message) = 0;                     // 1
  virtual bool ArchiveIndexEnd() = 0;                                                         // 2
  virtual bool ArchiveIndexItem(ILoggerSegment* segment) = 0;                                 // 3
  virtual bool ArchiveIndexNewItem(ILoggerSegment* segment) = 0;                              // 4
  virtual bool ArchiveListBegin(uint32_t code, const char* message) = 0;                      // 5
  virtual bool ArchiveListEnd() = 0;                                                          // 6
  virtual bool ArchiveListItem(const char* name) = 0;                                         // 7
  virtual bool ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                             uint16_t status5) = 0;                                           // 8
  virtual bool ArchiveStatusError(uint32_t code, const char* message) = 0;                    // 9
  virtual bool AttachToArchiveResult(uint32_t code, const char* message) = 0;                 // 10
  virtual bool AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                          uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) = 0;  // 11
  virtual bool AudioEnd() = 0;                                                                // 12
  virtual bool AudioError(uint32_t code, const char* message) = 0;                            // 13
  virtual bool ConnectResult(uint32_t code, const char* message) = 0;                         // 14
  virtual bool OnConnect() = 0;                                                               // 15
  virtual bool OnConnectFailed() = 0;                                                         // 16
  virtual bool OnConnectInit() = 0;                                                           // 17
  virtual bool OnConnectionLost() = 0;                                                        // 18
  virtual bool OnConnectionRefused() = 0;                                                     // 19
  virtual bool ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3,
                                   uint32_t version4) = 0;                                    // 20
};

}  // namespace kestrune
