// Every message of the server protocol as data: direction, identifier, name and the fields
// in wire order (tag, name, length limit for texts and byte arrays). The encoder, the decoder
// and the server side all walk these rows. Identifiers never move; new messages only append.
// Pure data: no failures, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrune {

enum class Direction : uint8_t { kServerToClient, kClientToServer };

// The tag byte in front of every field names the value type.
enum class FieldTag : uint8_t {
  kFlag = 0x41,   // 'A': 1 byte, 0 false
  kU8 = 0x43,     // 'C'
  kU16 = 0x44,    // 'D'
  kU32 = 0x47,    // 'G': result codes, format and version numbers, request arguments
  kMs = 0x49,     // 'I': unsigned 32-bit milliseconds and counts
  kTicks = 0x4A,  // 'J': signed 64-bit time in ticks
  kU64 = 0x4B,    // 'K'
  kBytes = 0x83,  // 4-byte length, raw bytes (audio), not scrambled
  kText = 0xFF,   // 4-byte length, scrambled characters, no terminating zero
};

// The server's messages by name; the value is the identifier on the wire and the IClient slot
// after OnArrayOverflowError.
enum class ServerMessage : uint8_t {
  kArchiveIndexBegin = 0,
  kArchiveIndexEnd = 1,
  kArchiveIndexItem = 2,
  kArchiveIndexNewItem = 3,
  kArchiveListBegin = 4,
  kArchiveListEnd = 5,
  kArchiveListItem = 6,
  kArchiveStatusError = 7,
  kArchiveStatus = 8,
  kAttachToArchiveResult = 9,
  kAudioBegin = 10,
  kAudioData = 11,
  kAudioEnd = 12,
  kAudioError = 13,
  kConnectResult = 14,
  kPing = 15,
  kPong = 16,
  kServerVersionResult = 17,
};

// The client's requests by name; the value is the identifier on the wire. 1, 8 and 9 carry no
// fields and the player never sends them; 3 is not used.
enum class ClientRequest : uint8_t {
  kAttachToArchive = 0,
  kRequest1 = 1,
  kConnect = 2,
  kUnused3 = 3,
  kPong = 4,
  kAudioRequest = 5,
  kIndexRequest = 6,
  kArchiveListRequest = 7,
  kRequest8 = 8,
  kRequest9 = 9,
};

constexpr uint8_t Id(ServerMessage message) { return static_cast<uint8_t>(message); }
constexpr uint8_t Id(ClientRequest request) { return static_cast<uint8_t>(request); }

struct FieldSpec {
  FieldTag tag;
  const char* name;
  uint32_t limit;  // longest accepted text or byte array; 0 for numbers
};

inline constexpr size_t kMaxFields = 8;

struct MessageSpec {
  Direction direction;
  uint8_t id;
  const char* name;
  bool defined;  // false: the identifier is not used in this direction
  uint8_t fieldCount;
  std::array<FieldSpec, kMaxFields> fields;
};

// Bytes of a number's value on the wire; 0 for texts and byte arrays.
constexpr uint32_t ValueBytes(FieldTag tag) {
  switch (tag) {
    case FieldTag::kFlag:
    case FieldTag::kU8: return 1;
    case FieldTag::kU16: return 2;
    case FieldTag::kU32:
    case FieldTag::kMs: return 4;
    case FieldTag::kTicks:
    case FieldTag::kU64: return 8;
    case FieldTag::kBytes:
    case FieldTag::kText: return 0;
  }
  return 0;
}

constexpr bool IsVariable(FieldTag tag) { return tag == FieldTag::kText || tag == FieldTag::kBytes; }

// An empty text from the server still takes one keystream word (its content of 0 bytes is
// scrambled like any other); an empty text from the client takes none.
constexpr bool EmptyTextUsesKeystream(Direction direction) { return direction == Direction::kServerToClient; }

namespace catalogue_p {
constexpr FieldSpec Code{FieldTag::kU32, "nResult", 0};
constexpr FieldSpec Message{FieldTag::kText, "szMessage", 256};
constexpr FieldSpec Start{FieldTag::kTicks, "tStart", 0};
constexpr FieldSpec DurationMs{FieldTag::kMs, "nDurationMs", 0};
constexpr FieldSpec Skim{FieldTag::kFlag, "bSkim", 0};
constexpr Direction S2C = Direction::kServerToClient;
constexpr Direction C2S = Direction::kClientToServer;
using SM = ServerMessage;
using CR = ClientRequest;

inline constexpr MessageSpec kRows[] = {
    // Server to client: the IClient operations, in slot order.
    {S2C, Id(SM::kArchiveIndexBegin), "ArchiveIndexBegin", true, 2, {{Code, Message}}},
    {S2C, Id(SM::kArchiveIndexEnd), "ArchiveIndexEnd", true, 0, {}},
    {S2C, Id(SM::kArchiveIndexItem), "ArchiveIndexItem", true, 3, {{Start, DurationMs, Skim}}},
    {S2C, Id(SM::kArchiveIndexNewItem), "ArchiveIndexNewItem", true, 3, {{Start, DurationMs, Skim}}},
    {S2C, Id(SM::kArchiveListBegin), "ArchiveListBegin", true, 2, {{Code, Message}}},
    {S2C, Id(SM::kArchiveListEnd), "ArchiveListEnd", true, 0, {}},
    {S2C, Id(SM::kArchiveListItem), "ArchiveListItem", true, 1, {{{FieldTag::kText, "szArchive", 31}}}},
    {S2C, Id(SM::kArchiveStatusError), "ArchiveStatusError", true, 2, {{Code, Message}}},
    {S2C,
     Id(SM::kArchiveStatus),
     "ArchiveStatus",
     true,
     5,
     {{{FieldTag::kU64, "nStatus1", 0},
       {FieldTag::kU64, "nStatus2", 0},
       {FieldTag::kMs, "nStatus3", 0},
       {FieldTag::kU16, "nStatus4", 0},
       {FieldTag::kU16, "nStatus5", 0}}}},
    {S2C, Id(SM::kAttachToArchiveResult), "AttachToArchiveResult", true, 2, {{Code, Message}}},
    {S2C,
     Id(SM::kAudioBegin),
     "AudioBegin",
     true,
     8,
     {{Start,
       {FieldTag::kU32, "nBitrateCode", 0},
       {FieldTag::kU32, "nSampleRate", 0},
       {FieldTag::kU8, "nFormatByte", 0},
       {FieldTag::kMs, "nGroupSamples", 0},
       {FieldTag::kU32, "nGroupBytes", 0},
       Skim,
       {FieldTag::kFlag, "bEnd", 0}}}},
    {S2C, Id(SM::kAudioData), "AudioData", true, 1, {{{FieldTag::kBytes, "szData", 1100}}}},
    {S2C, Id(SM::kAudioEnd), "AudioEnd", true, 0, {}},
    {S2C, Id(SM::kAudioError), "AudioError", true, 2, {{Code, Message}}},
    {S2C, Id(SM::kConnectResult), "ConnectResult", true, 2, {{Code, Message}}},
    {S2C, Id(SM::kPing), "Ping", true, 0, {}},
    {S2C, Id(SM::kPong), "Pong", true, 0, {}},
    {S2C,
     Id(SM::kServerVersionResult),
     "ServerVersionResult",
     true,
     4,
     {{{FieldTag::kU32, "nVersion1", 0},
       {FieldTag::kU32, "nVersion2", 0},
       {FieldTag::kU32, "nVersion3", 0},
       {FieldTag::kU32, "nVersion4", 0}}}},

    // Client to server: the IServer operations; 1, 8 and 9 carry no fields and the player
    // never sends them; 3 is not used.
    {C2S, Id(CR::kAttachToArchive), "AttachToArchive", true, 1, {{{FieldTag::kText, "pszArchiveName", 31}}}},
    {C2S, Id(CR::kRequest1), "Request1", true, 0, {}},
    {C2S, Id(CR::kConnect), "Connect", true, 2, {{{FieldTag::kText, "pszUser", 31}, {FieldTag::kText, "pszPass", 31}}}},
    {C2S, Id(CR::kUnused3), "Unused3", false, 0, {}},
    {C2S, Id(CR::kPong), "Pong", true, 0, {}},
    {C2S,
     Id(CR::kAudioRequest),
     "AudioRequest",
     true,
     3,
     {{Start, {FieldTag::kMs, "nOffsetMs", 0}, {FieldTag::kMs, "nLengthMs", 0}}}},
    {C2S,
     Id(CR::kIndexRequest),
     "IndexRequest",
     true,
     2,
     {{{FieldTag::kTicks, "tFirst", 0}, {FieldTag::kTicks, "tLast", 0}}}},
    {C2S, Id(CR::kArchiveListRequest), "ArchiveListRequest", true, 1, {{{FieldTag::kU32, "nValue", 0}}}},
    {C2S, Id(CR::kRequest8), "Request8", true, 0, {}},
    {C2S, Id(CR::kRequest9), "Request9", true, 0, {}},
};
}  // namespace catalogue_p

inline constexpr const auto& kMessageCatalogue = catalogue_p::kRows;

inline constexpr size_t kCatalogueRows = sizeof kMessageCatalogue / sizeof kMessageCatalogue[0];
inline constexpr size_t kServerToClientCount = 18;
inline constexpr size_t kClientToServerCount = 10;

constexpr size_t CountRows(Direction direction) {
  size_t n = 0;
  for (const MessageSpec& m : kMessageCatalogue) n += m.direction == direction ? 1 : 0;
  return n;
}

constexpr size_t MessageCount(Direction direction) {
  return direction == Direction::kServerToClient ? kServerToClientCount : kClientToServerCount;
}

// The row of a message by name.
constexpr const MessageSpec& Spec(ServerMessage message) { return kMessageCatalogue[Id(message)]; }
constexpr const MessageSpec& Spec(ClientRequest request) {
  return kMessageCatalogue[kServerToClientCount + Id(request)];
}

// The row of `id` in `direction`; null when the identifier is out of range.
constexpr const MessageSpec* FindMessage(Direction direction, uint32_t id) {
  if (id >= MessageCount(direction)) return nullptr;
  const size_t first = direction == Direction::kServerToClient ? 0 : kServerToClientCount;
  return &kMessageCatalogue[first + id];
}

// Bytes a decoder needs to hold the texts and byte arrays of any one message, each with a
// terminating zero.
constexpr size_t MaxVariableBytes() {
  size_t most = 0;
  for (const MessageSpec& m : kMessageCatalogue) {
    size_t sum = 0;
    for (size_t f = 0; f < m.fieldCount; ++f)
      if (IsVariable(m.fields[f].tag)) sum += m.fields[f].limit + 1;
    most = sum > most ? sum : most;
  }
  return most;
}

constexpr bool CatalogueIsOrdered() {
  for (size_t i = 0; i < kCatalogueRows; ++i) {
    const MessageSpec& m = kMessageCatalogue[i];
    const size_t expectedId = m.direction == Direction::kServerToClient ? i : i - kServerToClientCount;
    if (m.id != expectedId || m.fieldCount > kMaxFields) return false;
    if (!m.defined && m.fieldCount != 0) return false;
    for (size_t f = 0; f < m.fieldCount; ++f)
      if (IsVariable(m.fields[f].tag) != (m.fields[f].limit != 0)) return false;
  }
  return true;
}

static_assert(CountRows(Direction::kServerToClient) == kServerToClientCount, "18 server messages");
static_assert(CountRows(Direction::kClientToServer) == kClientToServerCount, "10 client request ids");
static_assert(kCatalogueRows == kServerToClientCount + kClientToServerCount);
static_assert(CatalogueIsOrdered(), "rows sorted by direction and identifier; limits only on texts");
static_assert(MaxVariableBytes() == 1101, "audio data is the largest field");

}  // namespace kestrune
