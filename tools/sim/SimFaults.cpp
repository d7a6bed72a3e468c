/*
 * Turns --fault arguments into SimFaults settings and applies them as messages go out.
 * ParseSimFault sets one field per call, so several --fault options add up. SimMessageWriter
 * encodes through a batching device built on the client's device. Every message passes
 * SendMessage, which counts it in sent_; when that count meets a configured fault, it closes the
 * connection, falls silent or sends a malformed message in place of the real one, and flags swap
 * in over-long fields. In chatty mode it also mixes in status and version messages nobody asked
 * for.
 */
#include "tools/sim/SimFaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/MessageCodec.h"
#include "protocol/ServerConnection.h"
#include "tools/sim/SimLog.h"

namespace kestrune {

namespace {

const std::string kLongText(257, 'L');
const std::string kLongArchiveName(32, 'A');

// Example: 3 is accepted. An empty text, -1, +3 or a leading space fail the first check, and 3x
// fails on the end pointer. Values past unsigned long set errno, and values at or above
// SimFaults::kNever are refused.
bool ParseCount(const std::string& text, uint32_t& out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value >= SimFaults::kNever) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

Result<> ParseSimFault(const std::string& spec, SimFaults& faults) {
  // Only the first colon splits, so close-after:3:4 fails as a count with the argument 3:4.
  const size_t colon = spec.find(':');
  const std::string name = spec.substr(0, colon);
  const std::string argument = colon == std::string::npos ? std::string() : spec.substr(colon + 1);
  struct Counted {
    const char* name;
    uint32_t SimFaults::*field;
  };
  static const Counted kCounted[] = {{"close-after", &SimFaults::closeAfter},
                                     {"bad-tag-after", &SimFaults::badTagAfter},
                                     {"bad-id-after", &SimFaults::badIdAfter},
                                     {"stall-after", &SimFaults::stallAfter},
                                     {"error-after", &SimFaults::errorAfter}};
  for (const Counted& c : kCounted) {
    if (name != c.name) continue;
    // The count is written straight into the named field of faults through the member pointer.
    if (colon == std::string::npos || !ParseCount(argument, faults.*(c.field))) {
      return Failure{"--fault " + name + " expects a message count, as in " + name + ":3"};
    }
    return {};
  }
  struct Flag {
    const char* name;
    bool SimFaults::*field;
  };
  static const Flag kFlags[] = {{"long-text", &SimFaults::longText},
                                {"long-archive-name", &SimFaults::longArchiveName},
                                {"long-audio", &SimFaults::longAudio},
                                {"stall-handshake", &SimFaults::stallHandshake},
                                {"bad-magic", &SimFaults::badMagic}};
  for (const Flag& f : kFlags) {
    if (name != f.name) continue;
    // Any colon, even with nothing after it, is refused for a flag.
    if (colon != std::string::npos) {
      return Failure{"--fault " + name + " takes no argument"};
    }
    faults.*(f.field) = true;
    return {};
  }
  return Failure{"unknown fault '" + spec + "' (see --help)"};
}

// ClientEnc writes into batch, which is built on the client's device, so encoded messages are
// gathered into blocks; a seed of 0 is used as 1.
SimMessageWriter::SimMessageWriter(ServerConnection& connection, const SimFaults& faults, bool chatty, uint32_t seed)
    : SimBatchHolder(connection.Client().Device()),
      ClientEnc(batch),
      connection_(connection),
      faults_(faults),
      chatty_(chatty),
      random_(seed == 0 ? 1 : seed) {
  unsigned major = 0, minor = 0, patch = 0;
  // When the version string is not three numbers, version_ keeps its initial values.
  if (std::sscanf(KESTRUNE_VERSION, "%u.%u.%u", &major, &minor, &patch) == 3) {
    version_[0] = major;
    version_[1] = minor;
    version_[2] = patch;
  }
}

uint32_t SimMessageWriter::AudioPieceBytes() const {
  // With longAudio each piece is one byte over the audio-data field's limit.
  return faults_.longAudio ? Spec(ServerMessage::kAudioData).fields[0].limit + 1
                           : Spec(ServerMessage::kAudioData).fields[0].limit;
}

bool SimMessageWriter::WriteRaw(const uint8_t* bytes, uint32_t count) {
  // Lock and Unlock frame the raw bytes as one message, so Unlock sends them unless a batch is
  // open and its block is not full.
  batch.Lock();
  const bool written = batch.Write(bytes, count);
  return batch.Unlock() && written;
}

bool SimMessageWriter::Chatter() {
  inChatter_ = true;
  // Half the time an archive status built from figures_, otherwise the version. Either one passes
  // through SendMessage, where inChatter_ keeps it from chattering in turn.
  const bool ok = random_() % 2 == 0 ? ArchiveStatus(figures_.totalBytes, figures_.clients, figures_.segments,
                                                     figures_.archives, figures_.maxClients)
                                     : ServerVersionResult(version_[0], version_[1], version_[2], version_[3]);
  inChatter_ = false;
  return ok;
}

bool SimMessageWriter::SendMessage(const MessageSpec& spec, const FieldValue* values) {
  if (closed_) return false;
  // Example: closeAfter 3 lets messages 0 to 2 out, and the fourth call closes instead.
  if (sent_ == faults_.closeAfter) {
    // closed_ makes every later call fail at once.
    closed_ = true;
    (void)batch.Flush();  // exactly the messages before the count reach the client
    connection_.Close();
    return false;
  }
  // Stalled messages still count, so sent_ moves past stallAfter and the log line appears once.
  if (sent_ >= faults_.stallAfter) {
    // Silent from here on: the connection stays open and requests are still read.
    if (sent_ == faults_.stallAfter) SimLog("falls silent after %u messages (fault)", faults_.stallAfter);
    ++sent_;
    return true;
  }
  if (sent_ == faults_.badTagAfter || sent_ == faults_.badIdAfter) {
    // In place of this message: a result message whose code carries the tag of a flag, or an
    // identifier past the last server message.
    const uint8_t badTag[2] = {Id(ServerMessage::kConnectResult), static_cast<uint8_t>(FieldTag::kFlag)};
    const uint8_t badId = static_cast<uint8_t>(kServerToClientCount);
    ++sent_;
    // When both counts are equal the bad tag wins; a failed raw write closes the writer like any
    // other failed write.
    const bool written = sent_ - 1 == faults_.badTagAfter ? WriteRaw(badTag, 2) : WriteRaw(&badId, 1);
    if (!written) closed_ = true;
    return written;
  }
  // A chatter message goes out before the real one and is counted by its own pass through
  // SendMessage, so it shifts every later fault count.
  if (chatty_ && !inChatter_ && random_() % 6 == 0 && !Chatter()) return false;
  ++sent_;

  // Over-long fields go out unchecked, so that the client sees them.
  FieldValue bent[kMaxFields];
  bool checkLimits = true;
  for (size_t f = 0; f < spec.fieldCount; ++f) {
    const FieldSpec& field = spec.fields[f];
    bent[f] = values[f];
    const std::string_view name = field.name;
    // Fields are matched by name, so in any message a field named like the connect result's second
    // field, or like the archive list item's first, is replaced.
    if (faults_.longText && name == Spec(ServerMessage::kConnectResult).fields[1].name) {
      bent[f] = FieldValue::Text(kLongText.c_str());
    } else if (faults_.longArchiveName && name == Spec(ServerMessage::kArchiveListItem).fields[0].name) {
      // 32 bytes, one past SimArchiveStore::kMaxNameBytes.
      bent[f] = FieldValue::Text(kLongArchiveName.c_str());
    }
    // Any variable-length field past its limit turns off the limit check for the whole message, so
    // Write sends it instead of refusing.
    if (IsVariable(field.tag) && bent[f].length > field.limit) checkLimits = false;
  }
  const bool written = Write(spec, bent, checkLimits);
  if (!written) closed_ = true;
  return written;
}

}  // namespace kestrune
