// The server's messages as calls, in identifier order after OnArrayOverflowError. The
// decoder calls them for each message read; the server side implements them to write.
// Texts are zero-terminated and null when empty. Times are ticks (100 ns since 1601-01-01,
// local standard time). A false result ends the connection.
// Called on the connection's reading thread (decoder) or any writing thread (encoder).
#pragma once

#include <cstdint>

#include "protocol/IArrayOverflow.h"

namespace kestrune {

class IClient : public IArrayOverflow {
 public:
  virtual bool ArchiveIndexBegin(uint32_t code, const char* message) = 0;         // 0
  virtual bool ArchiveIndexEnd() = 0;                                             // 1
  virtual bool ArchiveIndexItem(int64_t startTicks, uint32_t durationMs, bool skim) = 0;     // 2
  virtual bool ArchiveIndexNewItem(int64_t startTicks, uint32_t durationMs, bool skim) = 0;  // 3
  virtual bool ArchiveListBegin(uint32_t code, const char* message) = 0;          // 4
  virtual bool ArchiveListEnd() = 0;                                              // 5
  virtual bool ArchiveListItem(const char* archive) = 0;                          // 6
  virtual bool ArchiveStatusError(uint32_t code, const char* message) = 0;        // 7
  virtual bool ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                             uint16_t status5) = 0;                               // 8
  virtual bool AttachToArchiveResult(uint32_t code, const char* message) = 0;     // 9
  virtual bool AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                          uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) = 0;  // 10
  // Raw MPEG audio, at most 1100 bytes; the bytes are valid during the call only.
  virtual bool AudioData(const uint8_t* data, uint32_t size) = 0;                 // 11
  virtual bool AudioEnd() = 0;                                                    // 12
  virtual bool AudioError(uint32_t code, const char* message) = 0;                // 13
  virtual bool ConnectResult(uint32_t code, const char* message) = 0;             // 14
  virtual bool Ping() = 0;                                                        // 15
  virtual bool Pong() = 0;                                                        // 16
  virtual bool ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3,
                                   uint32_t version4) = 0;                        // 17
};

}  // namespace kestrune
