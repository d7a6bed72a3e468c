// Runs the built kestrune-logger-sim as a child process on loopback for a test, and speaks to
// it with the protocol's client-side pieces (connector, client handshake, ServerEnc,
// ClientDec). Every wait is bounded; the child is stopped (SIGTERM, then SIGKILL) when the
// object goes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "credentials/LoginDigest.h"
#include "foundation/AbsoluteTime.h"
#include "protocol/ClientDec.h"
#include "protocol/DataTransportTCP.h"
#include "protocol/Handshake.h"
#include "protocol/IClient.h"
#include "protocol/ServerEnc.h"
#include "protocol/TCPSocket.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

using namespace kestrune;

namespace simtest {

using testsupport::ReadText;
using testsupport::WriteText;

// Local ticks of a wall-clock time, as the server derives them from a segment file name.
inline int64_t LocalTicks(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  AbsoluteTime time;
  EXPECT_TRUE(time.SetTimeT(std::mktime(&fields)));
  return time.GetTicks();
}

class SimProcess {
 public:
  // Starts the simulator with `args` (a --listen on an ephemeral loopback port is added) and
  // waits until it listens. `expectEmailPage` also waits for the page's line. Its output goes to
  // a log file in `dir`.
  SimProcess(const std::string& dir, std::vector<std::string> args, bool expectEmailPage = false)
      : child_(Command(std::move(args)), {}, dir + "/sim-" + std::to_string(counter_++) + ".log") {
    if (expectEmailPage) httpPort_ = PortOn("email settings on 127.0.0.1:");
    port_ = PortOn("listening on 127.0.0.1:");
  }

  ~SimProcess() {
    Stop();
    // The sanitizer builds build the simulator with them too: their reports land in its log.
    const std::string log = Log();
    for (const char* report : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "runtime error:"}) {
      if (log.find(report) != std::string::npos) ADD_FAILURE() << "the simulator reported: " << report;
    }
    if (testing::Test::HasFailure()) std::fprintf(stderr, "--- simulator log ---\n%s", log.c_str());
  }

  // SIGTERM and a bounded wait; the exit status, or -1 when it had to be killed.
  int Stop() { return child_.Stop(); }

  uint16_t Port() const { return port_; }
  pid_t Pid() const { return child_.Pid(); }
  uint16_t HttpPort() const { return httpPort_; }
  std::string Log() const { return child_.Output(); }
  // The first log line that contains `text`, waiting for it (bounded); empty and a failure when
  // none comes. The log arrives asynchronously: a line the simulator wrote before something the
  // test has seen may not be in Log() yet.
  std::string WaitForLog(const std::string& text) {
    const std::optional<std::string> line = child_.WaitForLine(text);
    if (!line) ADD_FAILURE() << "the simulator did not log \"" << text << "\":\n" << Log();
    return line.value_or(std::string());
  }

 private:
  static std::vector<std::string> Command(std::vector<std::string> args) {
    args.insert(args.begin(), {KESTRUNE_BINARY_DIR "/tools/kestrune-logger-sim", "--listen", "127.0.0.1:0"});
    return args;
  }

  // The port on the line that begins with `prefix`; 0 (and a failure) when none comes.
  uint16_t PortOn(const std::string& prefix) {
    const std::optional<std::string> line = child_.WaitForLine(prefix);
    if (!line) {
      ADD_FAILURE() << "the simulator did not print \"" << prefix << "\":\n" << Log();
      return 0;
    }
    return static_cast<uint16_t>(std::stoul(line->substr(line->find(prefix) + prefix.size())));
  }

  static inline int counter_ = 0;
  testsupport::ChildProcess child_;
  uint16_t port_ = 0;
  uint16_t httpPort_ = 0;
};

// One decoded server message.
struct Msg {
  int id = -1;
  std::vector<uint64_t> numbers;
  bool textNull = true;
  std::string text;
  std::vector<uint8_t> data;
};

class Recorder : public IClient {
 public:
  Msg last;
  bool overflow = false;

  bool OnArrayOverflowError(const char*, uint32_t, uint32_t) override {
    overflow = true;
    return false;
  }
  bool ArchiveIndexBegin(uint32_t c, const char* m) override { return Text(0, c, m); }
  bool ArchiveIndexEnd() override { return Set(1, {}); }
  bool ArchiveIndexItem(int64_t t, uint32_t d, bool s) override { return Set(2, {uint64_t(t), d, s}); }
  bool ArchiveIndexNewItem(int64_t t, uint32_t d, bool s) override { return Set(3, {uint64_t(t), d, s}); }
  bool ArchiveListBegin(uint32_t c, const char* m) override { return Text(4, c, m); }
  bool ArchiveListEnd() override { return Set(5, {}); }
  bool ArchiveListItem(const char* a) override { return Text(6, 0, a); }
  bool ArchiveStatusError(uint32_t c, const char* m) override { return Text(7, c, m); }
  bool ArchiveStatus(uint64_t a, uint64_t b, uint32_t c, uint16_t d, uint16_t e) override {
    return Set(8, {a, b, c, d, e});
  }
  bool AttachToArchiveResult(uint32_t c, const char* m) override { return Text(9, c, m); }
  bool AudioBegin(int64_t t, uint32_t br, uint32_t sr, uint8_t f, uint32_t gs, uint32_t gb, bool s,
                  bool e) override {
    return Set(10, {uint64_t(t), br, sr, f, gs, gb, s, e});
  }
  bool AudioData(const uint8_t* d, uint32_t n) override {
    Set(11, {n});
    last.data.assign(d, d + n);
    return true;
  }
  bool AudioEnd() override { return Set(12, {}); }
  bool AudioError(uint32_t c, const char* m) override { return Text(13, c, m); }
  bool ConnectResult(uint32_t c, const char* m) override { return Text(14, c, m); }
  bool Ping() override { return Set(15, {}); }
  bool Pong() override { return Set(16, {}); }
  bool ServerVersionResult(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override { return Set(17, {a, b, c, d}); }

 private:
  bool Set(int id, std::vector<uint64_t> numbers) {
    last = Msg{id, std::move(numbers), true, {}, {}};
    return true;
  }
  bool Text(int id, uint32_t code, const char* text) {
    Set(id, {code});
    last.textNull = text == nullptr;
    if (text != nullptr) last.text = text;
    return true;
  }
};

enum MsgId : int {
  kIndexBegin = 0, kIndexEnd = 1, kIndexItem = 2, kIndexNewItem = 3, kListBegin = 4, kListEnd = 5,
  kListItem = 6, kStatus = 8, kAttachResult = 9, kAudioBegin = 10, kAudioData = 11, kAudioEnd = 12,
  kAudioError = 13, kConnectResult = 14, kPing = 15, kVersion = 17,
};

// A client connection to the simulator.
class SimClient {
 public:
  // Connects and runs the client handshake; Handshake() tells how it went.
  explicit SimClient(uint16_t port) {
    auto connector = DataTransportFactoryTCP::Instance().NewConnector();
    if (!connector->ConnectTo(("127.0.0.1:" + std::to_string(port)).c_str(), 9020)) {
      handshake_ = HandshakeResult::kExchangeFailed;
      return;
    }
    HandshakeSeeds seeds;
    handshake_ = ClientHandshake(*connector, seeds);
    if (handshake_ != HandshakeResult::kSuccess) return;
    dec_.Scrambler().Seed(seeds.decoderSeed);
    enc_.Scrambler().Seed(seeds.encoderSeed);
    socket_.Attach(std::shared_ptr<DataTransport>(std::move(connector)));
  }

  HandshakeResult Handshake() const { return handshake_; }
  ServerEnc& Server() { return enc_; }

  // The next message within `ms`; false when none came, the connection ended or the message
  // was malformed (`Failed()` then tells the last two apart from a time-out).
  bool Next(Msg& out, uint32_t ms = 5000) {
    const int waited = socket_.Wait(ms);
    if (waited != kWaitReady) {
      failed_ = waited == kWaitError;
      return false;
    }
    if (!dec_.DecodeNext(socket_, recorder_)) {
      failed_ = true;
      return false;
    }
    out = recorder_.last;
    return true;
  }
  // The next message that is not a chatty status or version report.
  bool NextReply(Msg& out, uint32_t ms = 5000) {
    while (Next(out, ms))
      if (out.id != kStatus && out.id != kVersion) return true;
    return false;
  }
  bool Failed() const { return failed_; }
  bool Overflowed() const { return recorder_.overflow; }

  // Logs in and expects success.
  void LogIn(const std::string& user, const std::string& password);
  // Attaches and expects the result code `code`.
  void Attach(const std::string& archive, uint32_t code = 0);

 private:
  HandshakeResult handshake_ = HandshakeResult::kExchangeFailed;
  TCPSocket socket_{false};
  ServerEnc enc_{socket_};
  ClientDec dec_;
  Recorder recorder_;
  bool failed_ = false;
};

inline void SimClient::LogIn(const std::string& user, const std::string& password) {
  ASSERT_TRUE(enc_.Connect(user.c_str(), MakeLoginDigest(user, password).c_str()));
  Msg reply;
  ASSERT_TRUE(NextReply(reply));
  ASSERT_EQ(reply.id, kConnectResult);
  ASSERT_EQ(reply.numbers[0], 0u) << reply.text;
}

inline void SimClient::Attach(const std::string& archive, uint32_t code) {
  ASSERT_TRUE(enc_.AttachToArchive(archive.c_str()));
  Msg reply;
  ASSERT_TRUE(NextReply(reply));
  ASSERT_EQ(reply.id, kAttachResult);
  EXPECT_EQ(reply.numbers[0], code) << reply.text;
}

}  // namespace simtest
