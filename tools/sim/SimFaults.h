// Deliberate protocol faults for tests of the player's failure handling, and the writer of a
// session's server messages that applies them: it counts every message, closes the
// connection or sends a malformed message at the chosen count, stretches texts and audio
// pieces one byte over their limits, and (chatty mode) slips status and version messages in
// at random points.
// Failures: ParseSimFault returns false with a reason; a writer call returns false once the
// connection is closed or a write failed. Threads: a writer belongs to one session thread.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "protocol/ClientEnc.h"
#include "protocol/IClient.h"
#include "tools/sim/SimBatchDevice.h"

class ServerConnection;

struct SimFaults {
  static constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();
  uint32_t closeAfter = kNever;
  uint32_t badTagAfter = kNever;
  uint32_t badIdAfter = kNever;
  bool longText = false;
  bool longArchiveName = false;
  bool longAudio = false;
  bool stallHandshake = false;
  bool badMagic = false;
};

[[nodiscard]] bool ParseSimFault(const std::string& spec, SimFaults& faults, std::string& error);

// Figures a chatty writer reports.
struct SimStatusFigures {
  uint64_t totalBytes = 0;
  uint64_t clients = 0;
  uint32_t segments = 0;
  uint16_t archives = 0;
  uint16_t maxClients = 0;
};

class SimMessageWriter : public IClient {
 public:
  SimMessageWriter(ServerConnection& connection, const SimFaults& faults, bool chatty, uint32_t seed);

  // Starts the server-to-client keystream once the handshake has given its seed.
  void Seed(uint32_t decoderSeed) { enc_.Scrambler().Seed(decoderSeed); }
  // Messages written between these go out together (see SimBatchDevice).
  void BeginBatch() { batch_.BeginBatch(); }
  bool EndBatch() { return batch_.EndBatch(); }

  void SetStatusFigures(const SimStatusFigures& figures) { figures_ = figures; }
  // Largest audio piece to send: the field's limit, or one more under the long-audio fault.
  uint32_t AudioPieceBytes() const;
  uint64_t MessagesSent() const { return sent_; }

  bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) override;
  bool ArchiveIndexBegin(uint32_t code, const char* message) override;
  bool ArchiveIndexEnd() override;
  bool ArchiveIndexItem(int64_t startTicks, uint32_t durationMs, bool skim) override;
  bool ArchiveIndexNewItem(int64_t startTicks, uint32_t durationMs, bool skim) override;
  bool ArchiveListBegin(uint32_t code, const char* message) override;
  bool ArchiveListEnd() override;
  bool ArchiveListItem(const char* archive) override;
  bool ArchiveStatusError(uint32_t code, const char* message) override;
  bool ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                     uint16_t status5) override;
  bool AttachToArchiveResult(uint32_t code, const char* message) override;
  bool AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                  uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) override;
  bool AudioData(const uint8_t* data, uint32_t size) override;
  bool AudioEnd() override;
  bool AudioError(uint32_t code, const char* message) override;
  bool ConnectResult(uint32_t code, const char* message) override;
  bool Ping() override;
  bool Pong() override;
  bool ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3, uint32_t version4) override;

 private:
  enum class Gate { kSend, kReplaced, kClosed };
  // Runs before every message: counts it and applies the faults due at this count.
  Gate Before();
  bool Counted(bool written);
  bool CodeAndText(uint8_t id, uint32_t code, const char* message);
  bool WriteRaw(const uint8_t* bytes, uint32_t count);

  ServerConnection& connection_;
  SimBatchDevice batch_;
  ClientEnc enc_;
  const SimFaults faults_;
  const bool chatty_;
  std::minstd_rand random_;
  SimStatusFigures figures_;
  uint64_t sent_ = 0;
  bool closed_ = false;
  bool inChatter_ = false;
  uint32_t version_[4] = {0, 0, 0, 0};  // what ServerVersionResult reports
};
