// One client of the simulator, served on its own thread: the server side of the handshake,
// then every request of the protocol answered in order, with pings, live announcements and
// an audio send interleaved between requests so that a Pong or a new audio request can stop
// a send in progress.
// Failures: the session ends (and its thread returns) when the client goes away, sends a
// malformed request, or a write fails; each end is logged. Nothing throws.
// Threads: Run on the session's own thread; Close from any thread (shutdown).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/DataTransport.h"
#include "protocol/IServer.h"
#include "protocol/ServerConnection.h"
#include "tools/sim/SimArchives.h"
#include "tools/sim/SimFaults.h"
#include "tools/sim/SimOptions.h"
#include "tools/sim/SimUsers.h"

namespace kestrune {

// What every session shares; lives as long as the server.
struct SimContext {
  const SimOptions& options;
  SimArchiveStore& archives;
  const SimUsers& users;
  SimFaults faults;
  std::atomic<uint32_t> activeClients{0};    // connected
  std::atomic<uint32_t> loggedInClients{0};  // held against the client limit
};

class SimSession : public IServerHandler {
 public:
  SimSession(SimContext& context, std::unique_ptr<DataTransport> transport, uint32_t id, uint32_t seed);
  ~SimSession() override;
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  void Run();
  void Close();
  // Closes the connection when the handshake or a request begun has taken longer than its
  // time-out; any thread (the server's watchdog).
  void CloseIfOverdue();

  bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) override;
  bool AttachToArchive(const char* archiveName) override;
  bool Connect(const char* user, const char* passwordDigest) override;
  bool Pong() override;
  bool AudioRequest(int64_t startTicks, uint32_t offsetMs, uint32_t lengthMs) override;
  bool IndexRequest(int64_t firstTicks, int64_t lastTicks) override;
  bool ArchiveListRequest(uint32_t value) override;
  bool UnnamedRequest(uint8_t id) override;

 private:
  struct AudioSend {
    bool active = false;
    std::FILE* file = nullptr;
    uint64_t remaining = 0;
    uint64_t sent = 0;
    uint32_t startMs = 0;  // tick count when the send began (pacing)
    std::vector<uint8_t> buffer;
    size_t bufferPos = 0;
    size_t bufferEnd = 0;
  };

  class RequestReader;

  // The time-out that runs from now on (0: none).
  void Arm(double seconds, const char* what);
  void Disarm() { limitMs_.store(0); }
  bool TakeLoginSlot();
  void LeaveLoginSlot();
  void CloseAudioFile();
  void StallHandshake(DataTransport& transport);
  void AnswerWithBadMagic(DataTransport& transport);
  void Serve();
  // Pings and live announcements that are due; false when a write failed.
  bool Housekeeping();
  // The next pieces of the audio send; false when a write failed.
  bool SendAudioBurst();
  // Milliseconds the read may wait before the audio send wants the connection again.
  uint32_t AudioWaitMs() const;
  bool EndAudio(const char* why);
  bool RefuseAudio(uint32_t code, const char* message);
  // Counts a request with a result; true (after the log line) when the error-after fault
  // refuses this one.
  bool FaultRefuses(const char* request);
  void RefreshFigures();

  SimContext& context_;
  const uint32_t id_;
  std::mutex transportMutex_;
  std::unique_ptr<DataTransport> pending_;  // until the handshake takes it over
  DataTransport* pendingRaw_ = nullptr;     // for Close while pending_ is in use
  bool closing_ = false;
  ServerConnection connection_;
  SimMessageWriter out_;

  const SimUser* user_ = nullptr;
  std::string archive_;
  size_t archiveSeen_ = 0;  // segments of the attached archive the client has been told about
  AudioSend audio_;
  std::string audioRequestText_;  // the request being answered, for its log line
  uint32_t pingsOutstanding_ = 0;
  uint32_t lastPingMs_ = 0;
  bool holdsLoginSlot_ = false;
  uint32_t requestsAnswered_ = 0;

  std::atomic<uint32_t> armedAtMs_{0};
  std::atomic<uint32_t> limitMs_{0};
  std::atomic<const char*> armedFor_{""};
};

}  // namespace kestrune
