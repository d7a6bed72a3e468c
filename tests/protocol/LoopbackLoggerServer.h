// A small logger server for RPC client tests and benchmarks: real sockets on 127.0.0.1 with an
// ephemeral port, the server end of the handshake, and canned answers to every request
// (log-in, archive list, attach, an index of `indexItems` items, audio of `audioPieces`
// pieces sent from a thread of its own). Connections are served one after another.
// Tests reach the current connection through Inject to send anything, malformed included.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/DataTransportTCP.h"
#include "protocol/Handshake.h"
#include "protocol/InetAddress.h"
#include "protocol/ServerConnection.h"

using namespace kestrune;

namespace protocoltest {

// kCloseBeforeReply reads the hello and hangs up, kWrongAnswer sends back the hello with one byte
// altered, kStallHandshake reads the hello and then waits, and kNormal runs a full
// ServerConnection.
enum class LoopbackServerMode { kNormal, kCloseBeforeReply, kWrongAnswer, kStallHandshake };

struct LoopbackServerOptions {
  LoopbackServerMode mode = LoopbackServerMode::kNormal;
  // The Connect result code; a nonzero code is sent with the text "Access denied", zero with no
  // text.
  uint32_t connectCode = 0;
  std::vector<std::string> archives{"Studio A", "Studio B"};
  uint32_t indexItems = 3;
  int64_t firstTicks = 133'000'000'000'000'000;
  uint32_t audioPieces = 10;
  // Bytes per AudioData message.
  uint32_t audioPieceBytes = 1100;
  // Sends a Ping half-way through the audio and waits for the Pong before going on.
  bool pingDuringAudio = false;
  // Answers that replace the canned ones, by request name ("Connect", "ArchiveListRequest",
  // "AttachToArchive", "IndexRequest", "AudioRequest"); run on the server's reading thread.
  std::map<std::string, std::function<bool(ClientEnc&)>> answers;
};

class LoopbackLoggerServer {
 public:
  using Mode = LoopbackServerMode;
  using Options = LoopbackServerOptions;

  explicit LoopbackLoggerServer(Options options = Options()) : options_(std::move(options)) {
    acceptor_ = DataTransportFactoryTCP::Instance().NewAcceptor();
    InetAddress loopback;
    loopback.Set(0x7F000001, 0);
    if (acceptor_->Listen(0, &loopback)) port_ = acceptor_->GetLocalPort();
    thread_ = std::thread([this] { AcceptLoop(); });
  }

  // The order matters: quit_ stops the loop from starting another round, closing the acceptor ends
  // a pending Accept, and closing the current or stalled transport makes the loop's reads fail.
  // Only then can the thread be joined.
  ~LoopbackLoggerServer() {
    quit_.store(true);
    acceptor_->Close();
    {
      std::lock_guard hold(lock_);
      if (current_) current_->Close();
      if (stalled_) stalled_->Close();
    }
    thread_.join();
  }

  uint16_t Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Runs `action` with the current connection's server encoder once a connection is up;
  // false when none came within 5 seconds.
  bool Inject(const std::function<void(ClientEnc&)>& action) {
    std::unique_lock hold(lock_);
    // AcceptLoop signals changed_ after publishing a connection. The shared_ptr copy keeps that
    // connection alive after the lock is released, so action runs without holding lock_ and may
    // call back into the server.
    if (!changed_.wait_for(hold, std::chrono::seconds(5), [&] { return current_ != nullptr; })) return false;
    std::shared_ptr<ServerConnection> connection = current_;
    hold.unlock();
    action(connection->Client());
    return true;
  }

  // Closes the current connection from the server's side; Inject then waits for the next.
  void DropConnection() {
    std::lock_guard hold(lock_);
    if (current_) current_->Close();
    current_.reset();
  }

  uint32_t Pongs() const { return pongs_.load(); }
  // A stalling server has the client's hello block.
  bool HelloSeen() const { return helloSeen_.load(); }
  uint32_t Connections() const { return connections_.load(); }
  std::vector<std::string> Requests() const {
    std::lock_guard hold(lock_);
    return requests_;
  }

 private:
  // Runs on the reading thread. It notes each request in requests_ and replies with a matching
  // entry from options.answers instead of the canned answer when one is given. Audio goes out from
  // audio_, which leaves the reading thread free to read a Pong.
  class Handler : public IServerHandler {
   public:
    Handler(LoopbackLoggerServer& server, ServerConnection& connection) : s_(server), c_(connection) {}
    ~Handler() override {
      if (audio_.joinable()) audio_.join();
    }
    bool OnArrayOverflowError(const char*, uint32_t, uint32_t) override { return false; }
    bool AttachToArchive(const char* name) override {
      s_.Note(std::string("AttachToArchive ") + (name ? name : ""));
      if (const auto answer = s_.options_.answers.find("AttachToArchive"); answer != s_.options_.answers.end())
        return answer->second(c_.Client());
      return c_.Client().AttachToArchiveResult(0, "OK");
    }
    bool Connect(const char* user, const char*) override {
      s_.Note(std::string("Connect ") + (user ? user : ""));
      if (const auto answer = s_.options_.answers.find("Connect"); answer != s_.options_.answers.end())
        return answer->second(c_.Client());
      return c_.Client().ConnectResult(s_.options_.connectCode, s_.options_.connectCode ? "Access denied" : nullptr);
    }
    bool Pong() override {
      s_.Note("Pong");
      s_.pongs_.fetch_add(1);
      s_.changed_.notify_all();
      return true;
    }
    bool AudioRequest(int64_t startTicks, uint32_t, uint32_t) override {
      s_.Note("AudioRequest");
      if (const auto answer = s_.options_.answers.find("AudioRequest"); answer != s_.options_.answers.end())
        return answer->second(c_.Client());
      // The previous stream's thread must be joined first, because assigning to a joinable
      // std::thread terminates the program.
      if (audio_.joinable()) audio_.join();
      audio_ = std::thread([this, startTicks] { SendAudio(startTicks); });
      return true;
    }
    bool IndexRequest(int64_t first, int64_t) override {
      s_.Note("IndexRequest");
      if (const auto answer = s_.options_.answers.find("IndexRequest"); answer != s_.options_.answers.end())
        return answer->second(c_.Client());
      ClientEnc& e = c_.Client();
      bool ok = e.ArchiveIndexBegin(0, "OK");
      for (uint32_t i = 0; ok && i < s_.options_.indexItems; ++i)
        ok = e.ArchiveIndexItem(first + static_cast<int64_t>(i) * 600'000'000, 60'000 + i, i % 3 == 2);
      return ok && e.ArchiveIndexEnd();
    }
    bool ArchiveListRequest(uint32_t) override {
      s_.Note("ArchiveListRequest");
      if (const auto answer = s_.options_.answers.find("ArchiveListRequest"); answer != s_.options_.answers.end())
        return answer->second(c_.Client());
      ClientEnc& e = c_.Client();
      // The first failed write makes ok false, which skips every later write, including
      // ArchiveListEnd.
      bool ok = e.ArchiveListBegin(0, nullptr);
      for (const std::string& a : s_.options_.archives) ok = ok && e.ArchiveListItem(a.c_str());
      return ok && e.ArchiveListEnd();
    }

   private:
    // Writes through the same encoder the reading thread uses for replies, and stops at the first
    // write that fails, for example after the connection is closed.
    void SendAudio(int64_t startTicks) {
      ClientEnc& e = c_.Client();
      const Options& o = s_.options_;
      std::vector<uint8_t> piece(o.audioPieceBytes);
      // 128 kbit/s at 44.1 kHz: groups of 417 bytes.
      if (!e.AudioBegin(startTicks, 128, 44100, 3, 1152, 417, false, false)) return;
      for (uint32_t i = 0; i < o.audioPieces; ++i) {
        // At piece audioPieces / 2 (piece 20 of 40) it pings and waits up to 5 seconds for pongs_
        // to rise, which Pong signals on changed_. The count is read before the Ping, so an
        // earlier Pong does not count.
        if (o.pingDuringAudio && i == o.audioPieces / 2) {
          const uint32_t before = s_.pongs_.load();
          if (!e.Ping()) return;
          std::unique_lock hold(s_.lock_);
          s_.changed_.wait_for(hold, std::chrono::seconds(5), [&] { return s_.pongs_.load() > before; });
        }
        // Piece i holds the bytes i, i+1, ... modulo 256, so pieces differ from one another.
        for (uint32_t k = 0; k < piece.size(); ++k) piece[k] = static_cast<uint8_t>(i + k);
        if (!e.AudioData(piece.data(), static_cast<uint32_t>(piece.size()))) return;
      }
      (void)e.AudioEnd();
    }

    LoopbackLoggerServer& s_;
    ServerConnection& c_;
    std::thread audio_;
  };

  // Locked because the reading thread appends while Requests copies on the test thread.
  void Note(std::string what) {
    std::lock_guard hold(lock_);
    requests_.push_back(std::move(what));
  }

  // Serves one connection at a time on thread_, so the next Accept happens only after the previous
  // connection has ended. A null result from Accept means the acceptor was closed, and the loop
  // ends.
  void AcceptLoop() {
    while (!quit_.load()) {
      std::unique_ptr<DataTransport> transport = acceptor_->Accept(nullptr);
      if (!transport) return;
      connections_.fetch_add(1);
      if (options_.mode == Mode::kCloseBeforeReply) {
        uint8_t hello[kHandshakeBlockBytes];
        (void)transport->Receive(hello, kHandshakeBlockBytes);
        transport->Close();
        continue;
      }
      // The transport is published in stalled_ so the destructor can Close it, which ends the
      // one-byte Receive that waits for the client to give up.
      if (options_.mode == Mode::kStallHandshake) {
        // Takes the hello and answers nothing until the client gives up.
        std::shared_ptr<DataTransport> stalled(std::move(transport));
        {
          std::lock_guard hold(lock_);
          stalled_ = stalled;
        }
        uint8_t hello[kHandshakeBlockBytes];
        if (stalled->Receive(hello, kHandshakeBlockBytes) == kHandshakeBlockBytes) {
          helloSeen_.store(true);
          (void)stalled->Receive(hello, 1);
        }
        stalled->Close();
        continue;
      }
      if (options_.mode == Mode::kWrongAnswer) {
        uint8_t block[kHandshakeBlockBytes];
        if (transport->Receive(block, kHandshakeBlockBytes) == kHandshakeBlockBytes) {
          // The client's confirmation, if one comes, is read and dropped before hanging up.
          block[4] ^= 0x5A;  // the magic stays, the answer is wrong
          (void)transport->Send(block, kHandshakeBlockBytes);
          (void)transport->Receive(block, kHandshakeBlockBytes);
        }
        transport->Close();
        continue;
      }
      auto connection = std::make_shared<ServerConnection>();
      // A failed handshake just drops this connection, and the loop goes back to Accept.
      if (connection->Start(std::move(transport)) != HandshakeResult::kSuccess) continue;
      {
        std::lock_guard hold(lock_);
        current_ = connection;
      }
      // Wakes Inject, which waits for current_ to be set.
      changed_.notify_all();
      {
        Handler handler(*this, *connection);
        while (!quit_.load()) {
          // The read is bounded, so quit_ is checked between reads; only kWaitError ends the
          // connection, and any other result loops.
          const int read = connection->ReadNext(handler, 200);
          if (read == kWaitError) break;
        }
        // Close comes first, so the audio thread's writes fail; the Handler is then destroyed at
        // the closing brace, and its destructor joins that thread.
        connection->Close();
      }
      // current_ is cleared so Inject waits for the next connection instead of using this closed
      // one.
      std::lock_guard hold(lock_);
      current_.reset();
    }
  }

  const Options options_;
  std::unique_ptr<DataTransportAcceptor> acceptor_;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  // Raised by Pong and watched by SendAudio through changed_.
  std::atomic<uint32_t> pongs_{0};
  std::atomic<bool> helloSeen_{false};
  std::atomic<uint32_t> connections_{0};
  // Guards current_, stalled_, requests_ and the waits on changed_; it is mutable so the const
  // Requests can lock it.
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::shared_ptr<ServerConnection> current_;
  std::shared_ptr<DataTransport> stalled_;
  std::vector<std::string> requests_;
};

}  // namespace protocoltest
