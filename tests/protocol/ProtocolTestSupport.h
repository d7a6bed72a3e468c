// Helpers shared by the protocol tests: an in-memory device, a loopback TCP pair made with
// the real acceptor and connector, and a private state directory for the protocol log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/DataTransportTCP.h"
#include "protocol/IReadDevice.h"
#include "protocol/IWriteDevice.h"
#include "protocol/InetAddress.h"

using namespace kestrune;

namespace protocoltest {

// Bytes written are kept in order, one entry per Write, and can be read back.
class MemoryDevice : public IWriteDevice, public IReadDevice {
 public:
  // source is the pointer given to Write, kept as is; bytes is a copy of what it held at that
  // moment.
  struct Piece {
    const void* source;
    std::vector<uint8_t> bytes;
  };

  // Lock and Unlock only count calls, so tests can check that they pair up.
  void Lock() override { ++locks; }
  bool Write(const void* buffer, uint32_t length) override {
    // Once failWritesFrom pieces are stored, every later Write fails and stores nothing; for
    // example, 2 keeps the first two pieces. The default of -1 never fails.
    if (failWritesFrom >= 0 && static_cast<int>(pieces.size()) >= failWritesFrom) return false;
    const auto* b = static_cast<const uint8_t*>(buffer);
    pieces.push_back({buffer, std::vector<uint8_t>(b, b + length)});
    stream.insert(stream.end(), b, b + length);
    return true;
  }
  bool Unlock() override {
    ++unlocks;
    return true;
  }
  bool Read(void* buffer, uint32_t length) override {
    // An overlong read consumes the rest and fails, so every later non-empty read fails too, as at
    // the end of a stream.
    if (length > stream.size() - readPos) {
      readPos = stream.size();
      return false;
    }
    // memcpy is skipped for zero length, where buffer need not point anywhere.
    if (length > 0) std::memcpy(buffer, stream.data() + readPos, length);
    readPos += length;
    return true;
  }
  int ReadTimed(void* buffer, uint32_t count, uint32_t) override {
    // The timeout is ignored because the data is either already there or will never come.
    return Read(buffer, count) ? kWaitReady : kWaitError;
  }
  // Ready while unread bytes remain; after that it reports an error at once instead of waiting.
  int Wait(uint32_t) override { return readPos < stream.size() ? kWaitReady : kWaitError; }

  std::vector<uint8_t> stream;
  std::vector<Piece> pieces;
  size_t readPos = 0;
  int locks = 0;
  int unlocks = 0;
  int failWritesFrom = -1;
};

// A connected pair on 127.0.0.1: `client` made by the connector, `server` by the acceptor.
struct LoopbackPair {
  std::unique_ptr<DataTransportConnector> client;
  std::unique_ptr<DataTransport> server;

  // Listens on an ephemeral loopback port, connects, then accepts; connecting before Accept works
  // because TCP completes the connection into the listen backlog. The acceptor is dropped on
  // return, while the accepted transport lives on in the pair.
  static LoopbackPair Make() {
    LoopbackPair pair;
    DataTransportFactory& factory = DataTransportFactoryTCP::Instance();
    std::unique_ptr<DataTransportAcceptor> acceptor = factory.NewAcceptor();
    InetAddress loopback;
    loopback.Set(0x7F000001, 0);
    EXPECT_TRUE(acceptor->Listen(0, &loopback));
    const uint16_t port = acceptor->GetLocalPort();
    EXPECT_NE(port, 0);
    pair.client = factory.NewConnector();
    // The port in the text takes precedence over the 9020 default.
    EXPECT_TRUE(pair.client->ConnectTo(("127.0.0.1:" + std::to_string(port)).c_str(), 9020));
    pair.server = acceptor->Accept(nullptr);
    EXPECT_NE(pair.server, nullptr);
    return pair;
  }
};

// Points XDG_STATE_HOME at a fresh temporary directory for the lifetime of the object.
class ScopedStateHome {
 public:
  // mkdtemp fills in the XXXXXX in place and creates the directory; any previous XDG_STATE_HOME is
  // saved so the destructor can restore it.
  ScopedStateHome() {
    char pattern[] = "/tmp/kestrune-state-XXXXXX";
    root_ = mkdtemp(pattern);
    const char* old = std::getenv("XDG_STATE_HOME");
    if (old != nullptr) saved_ = old;
    setenv("XDG_STATE_HOME", root_.c_str(), 1);
  }
  // Restores the old value, or removes the variable if there was none, then deletes the directory
  // and everything under it, ignoring errors.
  ~ScopedStateHome() {
    if (saved_) {
      setenv("XDG_STATE_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string Root() const { return root_; }
  std::string LogDir() const { return root_ + "/kestrune"; }

 private:
  std::string root_;
  std::optional<std::string> saved_;
};

// Each record in the file is a 12-byte little-endian header of type, ms and data length, followed
// by that many data bytes.
struct LogRecord {
  int32_t type;
  uint32_t ms;
  std::vector<uint8_t> data;
};

// Parses a protocol log file; fails the test on a truncated record.
inline std::vector<LogRecord> ReadLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<LogRecord> records;
  size_t pos = 0;
  // Assembles a little-endian 32-bit word from four bytes; the callers check beforehand that the
  // four bytes are there.
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  };
  while (pos < bytes.size()) {
    // Fewer than 12 remaining bytes cannot hold a header, so the test fails and the records read
    // so far are returned.
    if (bytes.size() - pos < 12) {
      ADD_FAILURE() << "truncated record header at " << pos;
      break;
    }
    LogRecord r{static_cast<int32_t>(le32(pos)), le32(pos + 4), {}};
    const uint32_t n = le32(pos + 8);
    pos += 12;
    // A header whose length runs past the end of the file fails the test the same way.
    if (bytes.size() - pos < n) {
      ADD_FAILURE() << "truncated record data at " << pos;
      break;
    }
    r.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace protocoltest
