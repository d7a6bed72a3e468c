// The protocol log: typed, time-stamped records of the raw bytes of a server connection,
// appended to a file in the user's state directory while a marker file there exists.
// Record: type (int32), milliseconds since the file was opened (uint32), length n (uint32),
// n bytes of data; all little-endian. Files and the directory are readable by their owner only.
// Failures: false; a logger that cannot write simply stays closed or drops the record.
// Threads: every operation takes the logger's own lock, so any thread may write records.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace kestrune {

class BinLogger {
 public:
  static constexpr int32_t kRecordWrite = 1;
  static constexpr int32_t kRecordRead = 2;
  static constexpr int32_t kRecordDecoderSeed = 3;
  static constexpr int32_t kRecordEncoderSeed = 4;
  static constexpr int32_t kRecordOpened = -15;
  static constexpr int32_t kRecordClosed = -16;

  static constexpr const char* kMarkerName = "KestruneProtocolLog-Enable.dat";

  BinLogger() = default;
  ~BinLogger();
  BinLogger(const BinLogger&) = delete;
  BinLogger& operator=(const BinLogger&) = delete;

  // Closes first, then opens `path` for appending (created 0600) and writes an opening
  // record with the local date and time. False, and closed, when the file cannot be opened
  // (errno says why).
  [[nodiscard]] bool Open(const std::string& path);
  // Writes a closing record and closes the file, when open.
  void Close();
  // Appends one record; false when closed or not all of it was written. A record without
  // data also flushes the file to disk.
  bool WriteRecord(int32_t type, const void* data, uint32_t length);
  bool IsOpen() const;

  // $XDG_STATE_HOME/kestrune, or ~/.local/state/kestrune; empty when no home is known.
  static std::string LogDirectory();
  // True when the marker file in LogDirectory() can be opened for reading.
  static bool MarkerPresent();
  // LogDirectory()/KestruneProtocolLog-<id in lower-case hex>.dat
  static std::string LogFilePath(uint64_t id);
  // Creates (directory 0700) or removes the marker; false when that failed.
  [[nodiscard]] static bool SetMarker(bool enabled);

 private:
  bool WriteRecordLocked(int32_t type, const void* data, uint32_t length);
  void CloseLocked();

  mutable std::mutex mutex_;
  int fd_ = -1;
  uint32_t startTick_ = 0;
};

}  // namespace kestrune
