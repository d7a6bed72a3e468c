#include "tools/sim/SimFaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "protocol/MessageCodec.h"
#include "protocol/ServerConnection.h"

namespace {

constexpr uint8_t kOutOfRangeId = 18;
constexpr uint32_t kAudioLimit = 1100;
const std::string kLongText(257, 'L');
const std::string kLongArchiveName(32, 'A');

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

bool ParseSimFault(const std::string& spec, SimFaults& faults, std::string& error) {
  const size_t colon = spec.find(':');
  const std::string name = spec.substr(0, colon);
  const std::string argument = colon == std::string::npos ? std::string() : spec.substr(colon + 1);
  struct Counted {
    const char* name;
    uint32_t SimFaults::*field;
  };
  static const Counted kCounted[] = {{"close-after", &SimFaults::closeAfter},
                                     {"bad-tag-after", &SimFaults::badTagAfter},
                                     {"bad-id-after", &SimFaults::badIdAfter}};
  for (const Counted& c : kCounted) {
    if (name != c.name) continue;
    if (colon == std::string::npos || !ParseCount(argument, faults.*(c.field))) {
      error = "--fault " + name + " expects a message count, as in " + name + ":3";
      return false;
    }
    return true;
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
    if (colon != std::string::npos) {
      error = "--fault " + name + " takes no argument";
      return false;
    }
    faults.*(f.field) = true;
    return true;
  }
  error = "unknown fault '" + spec + "' (see --help)";
  return false;
}

SimMessageWriter::SimMessageWriter(ServerConnection& connection, const SimFaults& faults, bool chatty, uint32_t seed)
    : connection_(connection),
      batch_(connection.Client().Device()),
      enc_(batch_),
      faults_(faults), chatty_(chatty), random_(seed == 0 ? 1 : seed) {
  unsigned major = 0, minor = 0, patch = 0;
  if (std::sscanf(KESTRUNE_VERSION, "%u.%u.%u", &major, &minor, &patch) == 3) {
    version_[0] = major;
    version_[1] = minor;
    version_[2] = patch;
  }
}

uint32_t SimMessageWriter::AudioPieceBytes() const { return faults_.longAudio ? kAudioLimit + 1 : kAudioLimit; }

SimMessageWriter::Gate SimMessageWriter::Before() {
  if (closed_) return Gate::kClosed;
  if (sent_ == faults_.closeAfter) {
    closed_ = true;
    (void)batch_.Flush();  // exactly the messages before the count reach the client
    connection_.Close();
    return Gate::kClosed;
  }
  if (sent_ == faults_.badTagAfter) {
    // A result message whose code field carries the tag of a flag.
    const uint8_t bytes[2] = {14, 0x41};
    ++sent_;
    return WriteRaw(bytes, 2) ? Gate::kReplaced : Gate::kClosed;
  }
  if (sent_ == faults_.badIdAfter) {
    ++sent_;
    return WriteRaw(&kOutOfRangeId, 1) ? Gate::kReplaced : Gate::kClosed;
  }
  if (chatty_ && !inChatter_ && random_() % 6 == 0) {
    inChatter_ = true;
    const bool ok = random_() % 2 == 0
                        ? ArchiveStatus(figures_.totalBytes, figures_.clients, figures_.segments, figures_.archives,
                                        figures_.maxClients)
                        : ServerVersionResult(version_[0], version_[1], version_[2], version_[3]);
    inChatter_ = false;
    if (!ok) return Gate::kClosed;
  }
  ++sent_;
  return Gate::kSend;
}

bool SimMessageWriter::WriteRaw(const uint8_t* bytes, uint32_t count) {
  batch_.Lock();
  const bool written = batch_.Write(bytes, count);
  return batch_.Unlock() && written;
}

bool SimMessageWriter::Counted(bool written) {
  if (!written) closed_ = true;
  return written;
}

#define SIM_GATE()                              \
  switch (Before()) {                           \
    case Gate::kClosed: return false;           \
    case Gate::kReplaced: return true;          \
    case Gate::kSend: break;                    \
  }

bool SimMessageWriter::CodeAndText(uint8_t id, uint32_t code, const char* message) {
  SIM_GATE();
  if (faults_.longText) {
    const FieldValue values[2] = {FieldValue::Number(code), FieldValue::Text(kLongText.c_str())};
    return Counted(enc_.WriteUnchecked(id, values));
  }
  ClientEnc& enc = enc_;
  switch (id) {
    case 0: return Counted(enc.ArchiveIndexBegin(code, message));
    case 4: return Counted(enc.ArchiveListBegin(code, message));
    case 7: return Counted(enc.ArchiveStatusError(code, message));
    case 9: return Counted(enc.AttachToArchiveResult(code, message));
    case 13: return Counted(enc.AudioError(code, message));
    default: return Counted(enc.ConnectResult(code, message));
  }
}

bool SimMessageWriter::OnArrayOverflowError(const char*, uint32_t, uint32_t) { return false; }
bool SimMessageWriter::ArchiveIndexBegin(uint32_t code, const char* message) { return CodeAndText(0, code, message); }
bool SimMessageWriter::ArchiveIndexEnd() {
  SIM_GATE();
  return Counted(enc_.ArchiveIndexEnd());
}
bool SimMessageWriter::ArchiveIndexItem(int64_t startTicks, uint32_t durationMs, bool skim) {
  SIM_GATE();
  return Counted(enc_.ArchiveIndexItem(startTicks, durationMs, skim));
}
bool SimMessageWriter::ArchiveIndexNewItem(int64_t startTicks, uint32_t durationMs, bool skim) {
  SIM_GATE();
  return Counted(enc_.ArchiveIndexNewItem(startTicks, durationMs, skim));
}
bool SimMessageWriter::ArchiveListBegin(uint32_t code, const char* message) { return CodeAndText(4, code, message); }
bool SimMessageWriter::ArchiveListEnd() {
  SIM_GATE();
  return Counted(enc_.ArchiveListEnd());
}
bool SimMessageWriter::ArchiveListItem(const char* archive) {
  SIM_GATE();
  if (faults_.longArchiveName) {
    const FieldValue value = FieldValue::Text(kLongArchiveName.c_str());
    return Counted(enc_.WriteUnchecked(6, &value));
  }
  return Counted(enc_.ArchiveListItem(archive));
}
bool SimMessageWriter::ArchiveStatusError(uint32_t code, const char* message) { return CodeAndText(7, code, message); }
bool SimMessageWriter::ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                                     uint16_t status5) {
  SIM_GATE();
  return Counted(enc_.ArchiveStatus(status1, status2, status3, status4, status5));
}
bool SimMessageWriter::AttachToArchiveResult(uint32_t code, const char* message) {
  return CodeAndText(9, code, message);
}
bool SimMessageWriter::AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                                  uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) {
  SIM_GATE();
  return Counted(enc_.AudioBegin(startTicks, bitrateCode, sampleRate, formatByte, groupSamples,
                                                 groupBytes, skim, endFlag));
}
bool SimMessageWriter::AudioData(const uint8_t* data, uint32_t size) {
  SIM_GATE();
  if (size > kAudioLimit) {
    const FieldValue value = FieldValue::Bytes(data, size);
    return Counted(enc_.WriteUnchecked(11, &value));
  }
  return Counted(enc_.AudioData(data, size));
}
bool SimMessageWriter::AudioEnd() {
  SIM_GATE();
  return Counted(enc_.AudioEnd());
}
bool SimMessageWriter::AudioError(uint32_t code, const char* message) { return CodeAndText(13, code, message); }
bool SimMessageWriter::ConnectResult(uint32_t code, const char* message) { return CodeAndText(14, code, message); }
bool SimMessageWriter::Ping() {
  SIM_GATE();
  return Counted(enc_.Ping());
}
bool SimMessageWriter::Pong() {
  SIM_GATE();
  return Counted(enc_.Pong());
}
bool SimMessageWriter::ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3,
                                           uint32_t version4) {
  SIM_GATE();
  return Counted(enc_.ServerVersionResult(version1, version2, version3, version4));
}
