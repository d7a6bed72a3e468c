// Deliberate protocol faults for tests of the player's failure handling, and the writer of a
// session's server messages that applies them: it counts every message, closes the
// connection, sends a malformed message or falls silent at the chosen count, stretches texts
// and audio pieces one byte over their limits, and (chatty mode) slips status and version
// messages in at random points. The session itself answers a chosen request with an error.
// Failures: ParseSimFault returns the reason; a writer call returns false once the
// connection is closed or a write failed. Threads: a writer belongs to one session thread.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "foundation/Result.h"
#include "protocol/ClientEnc.h"
#include "tools/sim/SimBatchDevice.h"

namespace kestrune {

class ServerConnection;

struct SimFaults {
  static constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();
  uint32_t closeAfter = kNever;
  uint32_t badTagAfter = kNever;
  uint32_t badIdAfter = kNever;
  uint32_t stallAfter = kNever;  // messages sent before the server falls silent
  uint32_t errorAfter = kNever;  // requests answered before one is refused with kSimFailureCode
  bool longText = false;
  bool longArchiveName = false;
  bool longAudio = false;
  bool stallHandshake = false;
  bool badMagic = false;
};

// The result code and text of a request refused by the error-after fault.
inline constexpr uint32_t kSimFailureCode = 99;
inline constexpr const char* kSimFailureText = "Simulated failure";

Result<> ParseSimFault(const std::string& spec, SimFaults& faults);

// Figures a chatty writer reports.
struct SimStatusFigures {
  uint64_t totalBytes = 0;
  uint64_t clients = 0;
  uint32_t segments = 0;
  uint16_t archives = 0;
  uint16_t maxClients = 0;
};

// Holds the batching device, so that it exists before the encoder that writes to it.
struct SimBatchHolder {
  explicit SimBatchHolder(IWriteDevice& target) : batch(target) {}
  SimBatchDevice batch;
};

// The session's encoder: every message passes its one sending hook, which applies the faults.
class SimMessageWriter : private SimBatchHolder, public ClientEnc {
 public:
  SimMessageWriter(ServerConnection& connection, const SimFaults& faults, bool chatty, uint32_t seed);

  // Starts the server-to-client keystream once the handshake has given its seed.
  void Seed(uint32_t decoderSeed) { Scrambler().Seed(decoderSeed); }
  // Messages written between these go out together (see SimBatchDevice).
  void BeginBatch() { batch.BeginBatch(); }
  bool EndBatch() { return batch.EndBatch(); }

  void SetStatusFigures(const SimStatusFigures& figures) { figures_ = figures; }
  // Largest audio piece to send: the field's limit, or one more under the long-audio fault.
  uint32_t AudioPieceBytes() const;
  uint64_t MessagesSent() const { return sent_; }

 protected:
  // Counts the message, applies the faults due at this count, then writes it (or what
  // replaces it). False once the connection is closed or a write failed.
  bool SendMessage(const MessageSpec& spec, const FieldValue* values) override;

 private:
  bool WriteRaw(const uint8_t* bytes, uint32_t count);
  bool Chatter();

  ServerConnection& connection_;
  const SimFaults faults_;
  const bool chatty_;
  std::minstd_rand random_;
  SimStatusFigures figures_;
  uint64_t sent_ = 0;
  bool closed_ = false;
  bool inChatter_ = false;
  uint32_t version_[4] = {0, 0, 0, 0};  // what ServerVersionResult reports
};

}  // namespace kestrune
