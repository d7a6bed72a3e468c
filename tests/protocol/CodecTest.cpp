/*
 * Checks that the generic EncodeMessage, the typed encoders (ClientEnc for server messages,
 * ServerEnc for requests) and the decoders (ClientDec, ServerDec) agree on every catalogue row.
 * The typed encoders must produce the same bytes as the generic one, and the decoded fields must
 * compare equal through the recorders. Each encoder and decoder owns a WireScrambler, and the
 * tests use those scramblers to check keystream use. Each test seeds its scramblers with kSeed or
 * leaves them as constructed, then compares the next keystream word to show that both sides used
 * the same number of words. MemoryDevice supplies what the assertions inspect: the written stream,
 * each written piece, lock and unlock counts, and the read position.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "ProtocolTestSupport.h"
#include "protocol/ClientDec.h"
#include "protocol/ClientEnc.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/ServerDec.h"
#include "protocol/ServerEnc.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

// Every scrambler in RoundTrip is seeded with this value, so comparing their next words shows
// whether they consumed the same number of keystream words.
constexpr uint32_t kSeed = 0x5EED;

// Values for every field of a row: at the limits (all bits set, texts and arrays as long as
// allowed), or empty (zeros, absent texts, empty arrays). `storage` keeps the bytes alive.
std::vector<FieldValue> ValuesFor(const MessageSpec& spec, bool limits, std::vector<std::string>& storage) {
  std::vector<FieldValue> values;
  // If storage reallocated, the strings would move, and short strings held inline would change
  // their data() address, leaving the pointers already stored in values dangling. Reserving
  // kMaxFields prevents that as long as fieldCount stays within it.
  storage.reserve(kMaxFields);
  for (size_t f = 0; f < spec.fieldCount; ++f) {
    const FieldSpec& field = spec.fields[f];
    const uint32_t bytes = ValueBytes(field.tag);
    if (field.tag == FieldTag::kFlag) {
      values.push_back(FieldValue::Number(limits ? 1 : 0));
    } else if (field.tag == FieldTag::kTicks) {
      values.push_back(FieldValue::Ticks(limits ? INT64_MIN : -1));
    } else if (!IsVariable(field.tag)) {
      // For a 2-byte field at the limits this gives (1 << 16) - 1 = 0xFFFF. Eight-byte fields take
      // ~0ull directly because shifting 1ull by 64 is undefined.
      values.push_back(FieldValue::Number(limits ? (bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1) : 0));
    } else if (!limits) {
      // An empty text is a null pointer and an empty array is a null pointer with length 0.
      // Expected maps the empty text back to a null text.
      values.push_back(field.tag == FieldTag::kText ? FieldValue::Text(nullptr) : FieldValue::Bytes(nullptr, 0));
    } else {
      std::string content(field.limit, '\0');
      for (uint32_t i = 0; i < field.limit; ++i)
        content[i] = static_cast<char>(field.tag == FieldTag::kText ? 1 + (i * 37 + f) % 255 : (i * 13) & 0xFF);
      storage.push_back(std::move(content));
      // The braces fill number (0), data, then length, the same order used in ServerFieldLimits.
      values.push_back(FieldValue{0, storage.back().data(), field.limit});
    }
  }
  return values;
}

// What a recorder should see for those values.
std::vector<Rec> Expected(const MessageSpec& spec, const std::vector<FieldValue>& values) {
  std::vector<Rec> out;
  for (size_t f = 0; f < spec.fieldCount; ++f) {
    const FieldSpec& field = spec.fields[f];
    if (field.tag == FieldTag::kText) {
      // A non-empty text is compared by its bytes, which equal what T builds from the decoded
      // NUL-terminated text because the content holds no zero byte.
      out.push_back(values[f].length == 0 ? T(nullptr) : B(static_cast<const uint8_t*>(values[f].data), values[f].length));
    } else if (field.tag == FieldTag::kBytes) {
      out.push_back(B(static_cast<const uint8_t*>(values[f].data), values[f].length));
    } else {
      out.push_back(N(values[f].number));
    }
  }
  return out;
}

std::string RowName(const ::testing::TestParamInfo<size_t>& info) {
  const MessageSpec& spec = kMessageCatalogue[info.param];
  // The direction prefix keeps gtest parameter names distinct when both directions have a row with
  // the same name, such as Pong.
  return std::string(spec.direction == Direction::kServerToClient ? "S2C_" : "C2S_") + spec.name;
}

// The parameter is an index into kMessageCatalogue.
class CatalogueRowTest : public ::testing::TestWithParam<size_t> {};

// Every row, at its limits and empty: the typed encoder writes exactly what the generic one
// writes, one piece per Write, and the typed decoder hands back the values in order with
// both keystreams still in step.
TEST_P(CatalogueRowTest, RoundTrip) {
  const MessageSpec& spec = kMessageCatalogue[GetParam()];
  const bool s2c = spec.direction == Direction::kServerToClient;
  for (bool limits : {true, false}) {
    SCOPED_TRACE(limits ? "at limits" : "empty");
    std::vector<std::string> storage;
    const std::vector<FieldValue> values = ValuesFor(spec, limits, storage);
    // Values never exceed their limits, so the encoder must not report an overflow into this sink.
    RecordingClient overflowSink;

    MemoryDevice generic;
    WireScrambler encoderKeys;
    encoderKeys.Seed(kSeed);
    const bool written = EncodeMessage(generic, encoderKeys, spec, values.data(), &overflowSink);
    if (!spec.defined) {
      EXPECT_FALSE(written);
      EXPECT_TRUE(generic.stream.empty());
      // After the refused encode, the stream is reduced to the bare identifier byte so that
      // ServerDec can be shown to reject it without calling the handler.
      generic.stream = {spec.id};
      RecordingHandler handler;
      ServerDec dec;
      EXPECT_FALSE(dec.DecodeNext(generic, handler));
      EXPECT_TRUE(handler.calls.empty());
      continue;
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(overflowSink.overflow.count, 0);

    // Counts the expected pieces: one for the identifier, two for a fixed field (tag and value),
    // three for a non-empty text or array (tag, length, content) and two for an empty one, which
    // writes no content. For example, a number plus a non-empty text gives 1 + 2 + 3 = 6.
    size_t pieces = 1;
    for (size_t f = 0; f < spec.fieldCount; ++f)
      pieces += IsVariable(spec.fields[f].tag) ? (values[f].length > 0 ? 3 : 2) : 2;
    EXPECT_EQ(generic.pieces.size(), pieces);
    EXPECT_EQ(generic.locks, 1);
    EXPECT_EQ(generic.unlocks, 1);

    MemoryDevice typed;
    if (s2c) {
      ClientEnc enc(typed);
      enc.Scrambler().Seed(kSeed);
      ASSERT_TRUE(CallClient(enc, spec.id, values));
      EXPECT_EQ(typed.stream, generic.stream);
      // Copying encoderKeys before calling Next leaves the original unadvanced, so the decoder
      // comparison at the end of the test still lines up.
      EXPECT_EQ(enc.Scrambler().Next(), WireScrambler(encoderKeys).Next());
    } else if (HasTypedRequest(spec.id)) {
      ServerEnc enc(typed);
      enc.Scrambler().Seed(kSeed);
      ASSERT_TRUE(CallServer(enc, spec.id, values));
      EXPECT_EQ(typed.stream, generic.stream);
      EXPECT_EQ(enc.Scrambler().Next(), WireScrambler(encoderKeys).Next());
    }

    std::vector<Call> calls;
    // Points at whichever decoder ran, so the final keystream check works in both directions.
    WireScrambler* decoderKeys = nullptr;
    ClientDec clientDec;
    ServerDec serverDec;
    RecordingClient client;
    RecordingHandler handler;
    if (s2c) {
      clientDec.Scrambler().Seed(kSeed);
      ASSERT_TRUE(clientDec.DecodeNext(generic, client));
      calls = client.calls;
      decoderKeys = &clientDec.Scrambler();
    } else {
      serverDec.Scrambler().Seed(kSeed);
      ASSERT_TRUE(serverDec.DecodeNext(generic, handler));
      calls = handler.calls;
      decoderKeys = &serverDec.Scrambler();
    }
    // The decoder must consume the whole message and nothing is left over.
    EXPECT_EQ(generic.readPos, generic.stream.size());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, spec.id);
    EXPECT_EQ(calls[0].second, Expected(spec, values));
    EXPECT_EQ(decoderKeys->Next(), encoderKeys.Next()) << "keystreams out of step";
  }
}

// Runs one instance per catalogue row, named by RowName.
INSTANTIATE_TEST_SUITE_P(EveryMessage, CatalogueRowTest, ::testing::Range<size_t>(0, kCatalogueRows), RowName);

struct LengthCase {
  uint8_t id;
  uint32_t length;
  bool accepted;
  const char* field;
  uint32_t limit;
};

// Server texts and arrays at and just over their limits. An over-long one is reported and
// ends the message before its content is read.
TEST(CodecTest, ServerFieldLimits) {
  // Each limit is tried at exactly the limit and one byte over. The last case claims a length of
  // 0xFFFFFFFF on ConnectResult's text.
  const LengthCase cases[] = {
      {0, 256, true, "szMessage", 256},   {0, 257, false, "szMessage", 256},
      {6, 31, true, "szArchive", 31},     {6, 32, false, "szArchive", 31},
      {11, 1100, true, "szData", 1100},   {11, 1101, false, "szData", 1100},
      {14, 0xFFFFFFFF, false, "szMessage", 256},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.length));
    MemoryDevice wire;
    ClientEnc enc(wire);
    const std::string content(c.length == 0xFFFFFFFF ? 0 : c.length, 'q');
    FieldValue values[2] = {FieldValue::Number(5), FieldValue{0, content.data(), c.length}};
    // Messages with one field (ids 6 and 11) skip the leading number and pass only the text or
    // array.
    const FieldValue* first = FindMessage(Direction::kServerToClient, c.id)->fieldCount == 2 ? values : values + 1;
    // The huge length cannot be written for real: its header goes out with no content after it.
    if (c.length == 0xFFFFFFFF) values[1].length = 0;
    // WriteUnchecked accepts over-long lengths here, since the test needs 257 to reach the wire so
    // the decoder's refusal can be checked.
    ASSERT_TRUE(enc.WriteUnchecked(static_cast<ServerMessage>(c.id), first));
    // The position just after the length field, which is where the content begins.
    size_t lengthEnd = wire.stream.size() - content.size();
    if (c.length == 0xFFFFFFFF) {
      // With empty content the last four bytes are the zero length just written. Setting each to
      // 0xFF makes the field's length read as 0xFFFFFFFF.
      for (int k = 1; k <= 4; ++k) wire.stream[wire.stream.size() - static_cast<size_t>(k)] = 0xFF;
      lengthEnd = wire.stream.size();
    }

    ClientDec dec;
    RecordingClient client;
    EXPECT_EQ(dec.DecodeNext(wire, client), c.accepted);
    if (c.accepted) {
      ASSERT_EQ(client.calls.size(), 1u);
      const std::vector<Rec>& recs = client.calls[0].second;
      EXPECT_EQ(recs.back().bytes.size(), c.length);
      EXPECT_EQ(client.overflow.count, 0);
    } else {
      EXPECT_TRUE(client.calls.empty());
      EXPECT_EQ(client.overflow.count, 1);
      EXPECT_EQ(client.overflow.field, c.field);
      EXPECT_EQ(client.overflow.size, c.length);
      EXPECT_EQ(client.overflow.max, c.limit);
      // Confirms that the refusal happened right after the length was read.
      EXPECT_EQ(wire.readPos, lengthEnd) << "content was read after the length was refused";
    }
  }
}

// Records each overflow report from ServerEnc and then returns whatever the base class returns.
class OverflowRecordingServerEnc : public ServerEnc {
 public:
  using ServerEnc::ServerEnc;
  bool OnArrayOverflowError(const char* f, uint32_t s, uint32_t m) override {
    overflow = {f, s, m, overflow.count + 1};
    return ServerEnc::OnArrayOverflowError(f, s, m);
  }
  OverflowRecord overflow;
};

// Request texts of 31 bytes go out; 32 are refused before anything is written, and a server
// refuses them on the wire too.
TEST(CodecTest, RequestFieldLimits) {
  const std::string ok(31, 'u');
  const std::string tooLong(32, 'u');
  struct Case {
    const char* field;
    const char* archive;
    const char* user;
    const char* pass;
  };
  // In each case exactly one field is 32 bytes long. The Connect cases pair that field with a
  // valid 31-byte partner.
  const Case cases[] = {{"pszArchiveName", tooLong.c_str(), nullptr, nullptr},
                        {"pszUser", nullptr, tooLong.c_str(), ok.c_str()},
                        {"pszPass", nullptr, ok.c_str(), tooLong.c_str()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    MemoryDevice wire;
    OverflowRecordingServerEnc enc(wire);
    const bool isAttach = c.archive != nullptr;
    EXPECT_FALSE(isAttach ? enc.AttachToArchive(c.archive) : enc.Connect(c.user, c.pass));
    EXPECT_TRUE(wire.stream.empty());
    // No lock was taken, which shows the refusal comes before the device is touched.
    EXPECT_EQ(wire.locks, 0);
    EXPECT_EQ(enc.overflow.field, c.field);
    EXPECT_EQ(enc.overflow.size, 32u);
    EXPECT_EQ(enc.overflow.max, 31u);

    std::vector<FieldValue> values = isAttach ? std::vector<FieldValue>{FieldValue::Text(c.archive)}
                                              : std::vector<FieldValue>{FieldValue::Text(c.user), FieldValue::Text(c.pass)};
    // The generic encoder has no overflow sink here and writes the over-long text anyway, so the
    // server decoder's own check can be tested. Rows 0 and 2 are the attach and connect requests.
    WireScrambler keys;
    ASSERT_TRUE(EncodeMessage(wire, keys, *FindMessage(Direction::kClientToServer, isAttach ? 0 : 2), values.data(),
                              nullptr));
    ServerDec dec;
    RecordingHandler handler;
    EXPECT_FALSE(dec.DecodeNext(wire, handler));
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(handler.overflow.field, c.field);
  }
  MemoryDevice wire;
  ServerEnc enc(wire);
  // Texts of exactly 31 bytes in both fields are accepted.
  EXPECT_TRUE(enc.Connect(ok.c_str(), ok.c_str()));
}

TEST(CodecTest, UnknownIdentifiersEndTheConnection) {
  // Identifiers outside the server messages: the decoder reads only the identifier byte (readPos
  // 1) and ignores the tag and bytes that follow.
  for (uint8_t id : {18, 19, 0xFF}) {
    MemoryDevice wire;
    wire.stream = {id, 0x47, 0, 0, 0, 0};
    RecordingClient client;
    ClientDec dec;
    EXPECT_FALSE(dec.DecodeNext(wire, client)) << int(id);
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(wire.readPos, 1u);
  }
  // Identifiers 3, 10 and 0xFF must be refused by ServerDec without any handler call.
  for (uint8_t id : {3, 10, 0xFF}) {
    MemoryDevice wire;
    wire.stream = {id};
    RecordingHandler handler;
    ServerDec dec;
    EXPECT_FALSE(dec.DecodeNext(wire, handler)) << int(id);
    EXPECT_TRUE(handler.calls.empty());
  }
}

// Any field whose tag byte is not the catalogue's ends the message, in every server message.
TEST(CodecTest, WrongTagInAnyFieldEndsTheMessage) {
  // The first kServerToClientCount catalogue rows are the server messages.
  for (size_t row = 0; row < kServerToClientCount; ++row) {
    const MessageSpec& spec = kMessageCatalogue[row];
    std::vector<std::string> storage;
    const std::vector<FieldValue> values = ValuesFor(spec, true, storage);
    for (size_t f = 0; f < spec.fieldCount; ++f) {
      SCOPED_TRACE(std::string(spec.name) + " field " + std::to_string(f));
      MemoryDevice wire;
      WireScrambler keys;
      ASSERT_TRUE(EncodeMessage(wire, keys, spec, values.data(), nullptr));
      // Tag of field f: after the identifier and the pieces of the fields before it.
      size_t at = 1;
      // Each earlier field adds one tag byte plus either a 4-byte length and its content or its
      // fixed value width. For example, if field 0 is a 4-byte number, field 1's tag is at 1 + 1 +
      // 4 = 6.
      for (size_t g = 0; g < f; ++g) at += 1 + (IsVariable(spec.fields[g].tag) ? 4 + values[g].length : ValueBytes(spec.fields[g].tag));
      // Confirms the computed offset really lands on field f's tag before corrupting it.
      ASSERT_EQ(wire.stream[at], static_cast<uint8_t>(spec.fields[f].tag));
      // Picks between two values so the new byte always differs from the original tag.
      wire.stream[at] = wire.stream[at] == 0x47 ? 0x49 : 0x47;
      ClientDec dec;
      RecordingClient client;
      EXPECT_FALSE(dec.DecodeNext(wire, client));
      EXPECT_TRUE(client.calls.empty());
    }
  }
}

// An empty server text arrives as a null text and still takes one keystream word; an empty
// request text is only its length and takes none.
TEST(CodecTest, EmptyTextsAndKeystream) {
  MemoryDevice down;
  ClientEnc server(down);
  // Passing "" sends an empty text, which the decoder hands back as null.
  ASSERT_TRUE(server.ConnectResult(0, ""));
  WireScrambler reference;
  for (int words = 0; words < 3; ++words) reference.Next();  // G value: 2 words; empty text: 1
  EXPECT_EQ(server.Scrambler().Next(), reference.Next());

  ClientDec dec;
  RecordingClient client;
  ASSERT_TRUE(dec.DecodeNext(down, client));
  ASSERT_EQ(client.calls.size(), 1u);
  EXPECT_TRUE(client.calls[0].second[1].null);

  MemoryDevice up;
  ServerEnc enc(up);
  ASSERT_TRUE(enc.AttachToArchive(""));
  // No content piece follows the zero length.
  ASSERT_EQ(up.pieces.size(), 3u);  // identifier, tag, length
  EXPECT_EQ(up.pieces[2].bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  // An empty request text uses no keystream, so the next word equals a fresh scrambler's first
  // word.
  EXPECT_EQ(enc.Scrambler().Next(), WireScrambler().Next());
}

TEST(CodecTest, AudioDataGoesOutUnscrambledFromTheCallersBuffer) {
  std::vector<uint8_t> audio(1100);
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i * 7);
  MemoryDevice wire;
  ClientEnc enc(wire);
  ASSERT_TRUE(enc.AudioData(audio.data(), 1100));
  // The four pieces are the identifier, the tag, the length and the content.
  ASSERT_EQ(wire.pieces.size(), 4u);
  // The content piece points into the caller's buffer and holds the raw bytes.
  EXPECT_EQ(wire.pieces[3].source, audio.data());
  EXPECT_EQ(wire.pieces[3].bytes, audio);
  EXPECT_EQ(enc.Scrambler().Next(), WireScrambler().Next()) << "audio must not use keystream";
}

// Every typed call of the server's encoder goes through the one sending hook with the row of
// its own name; a hook that writes nothing keeps the keystream where it was.
TEST(CodecTest, EveryServerMessagePassesTheSendHookWithItsOwnRow) {
  // Overrides SendMessage to record the row name and write nothing.
  class Hooked : public ClientEnc {
   public:
    using ClientEnc::ClientEnc;
    std::vector<std::string> seen;

   protected:
    bool SendMessage(const MessageSpec& spec, const FieldValue*) override {
      seen.push_back(spec.name);
      return true;
    }
  };
  MemoryDevice wire;
  Hooked enc(wire);
  const uint8_t audio[3] = {1, 2, 3};
  EXPECT_TRUE(enc.ArchiveIndexBegin(0, "x"));
  EXPECT_TRUE(enc.ArchiveIndexEnd());
  EXPECT_TRUE(enc.ArchiveIndexItem(1, 2, true));
  EXPECT_TRUE(enc.ArchiveIndexNewItem(1, 2, false));
  EXPECT_TRUE(enc.ArchiveListBegin(0, nullptr));
  EXPECT_TRUE(enc.ArchiveListEnd());
  EXPECT_TRUE(enc.ArchiveListItem("a"));
  EXPECT_TRUE(enc.ArchiveStatusError(1, "e"));
  EXPECT_TRUE(enc.ArchiveStatus(1, 2, 3, 4, 5));
  EXPECT_TRUE(enc.AttachToArchiveResult(0, "OK"));
  EXPECT_TRUE(enc.AudioBegin(1, 2, 3, 4, 5, 6, true, false));
  EXPECT_TRUE(enc.AudioData(audio, 3));
  EXPECT_TRUE(enc.AudioEnd());
  EXPECT_TRUE(enc.AudioError(0, nullptr));
  EXPECT_TRUE(enc.ConnectResult(0, "hi"));
  EXPECT_TRUE(enc.Ping());
  EXPECT_TRUE(enc.Pong());
  EXPECT_TRUE(enc.ServerVersionResult(1, 2, 3, 4));
  const std::vector<std::string> expected = {
      "ArchiveIndexBegin", "ArchiveIndexEnd", "ArchiveIndexItem",  "ArchiveIndexNewItem",   "ArchiveListBegin",
      "ArchiveListEnd",    "ArchiveListItem", "ArchiveStatusError", "ArchiveStatus",        "AttachToArchiveResult",
      "AudioBegin",        "AudioData",       "AudioEnd",           "AudioError",           "ConnectResult",
      "Ping",              "Pong",            "ServerVersionResult"};
  EXPECT_EQ(enc.seen, expected);
  EXPECT_TRUE(wire.stream.empty());
  // Because nothing was written, the keystream is still at a fresh scrambler's first word.
  EXPECT_EQ(enc.Scrambler().Next(), WireScrambler().Next());

  // Write goes past the hook.
  const FieldValue none[1] = {};
  ASSERT_TRUE(enc.Write(Spec(ServerMessage::kPing), none));
  EXPECT_EQ(wire.stream, (std::vector<uint8_t>{Id(ServerMessage::kPing)}));
  // The hook saw no extra call from Write.
  EXPECT_EQ(enc.seen.size(), expected.size());
}

TEST(CodecTest, FailedWriteStopsTheRequestAndReleasesTheLock) {
  MemoryDevice wire;
  // Pieces 0 and 1 succeed and piece 2 fails.
  wire.failWritesFrom = 2;  // identifier and tag go out, the value does not
  ServerEnc enc(wire);
  EXPECT_FALSE(enc.AudioRequest(1, 2, 3));
  EXPECT_EQ(wire.pieces.size(), 2u);
  EXPECT_EQ(wire.locks, 1);
  // The lock taken for the message is released even though the write failed.
  EXPECT_EQ(wire.unlocks, 1);
}

}  // namespace
