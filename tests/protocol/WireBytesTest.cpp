// The bytes on the wire, checked against a table written by hand from the framing rules and
// the scrambler's constants, not from the catalogue: the encoder, the decoder, the test server
// and the simulator all read the catalogue, so a wrong row there would pass every round trip.
// Each row is a run of messages through one keystream seeded as the handshake would seed it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "ProtocolTestSupport.h"
#include "protocol/ClientDec.h"
#include "protocol/MessageCodec.h"
#include "protocol/ServerDec.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

// One field as the row gives it, and what the decoder must hand on for it.
struct Field {
  FieldValue value;
  Rec decoded;
};

Field Num(uint64_t n) { return {FieldValue::Number(n), N(n)}; }
Field Ticks(int64_t t) { return {FieldValue::Ticks(t), N(static_cast<uint64_t>(t))}; }
// A flag given as any number goes out as 0 or 1.
Field Flag(uint64_t n) { return {FieldValue::Number(n), N(n != 0 ? 1 : 0)}; }
Field Text(const char* text) { return {FieldValue::Text(text), T(text != nullptr && *text != '\0' ? text : nullptr)}; }
Field Bytes(const std::vector<uint8_t>& bytes) {
  return {FieldValue::Bytes(bytes.data(), static_cast<uint32_t>(bytes.size())),
          B(bytes.data(), static_cast<uint32_t>(bytes.size()))};
}

struct Message {
  uint8_t id;
  std::vector<Field> fields;
};

struct Row {
  const char* name;
  Direction direction;
  uint32_t seed;
  std::vector<Message> messages;
  const char* hex;
};

Message S(ServerMessage m, std::vector<Field> f) { return {Id(m), std::move(f)}; }
Message C(ClientRequest r, std::vector<Field> f) { return {Id(r), std::move(f)}; }

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

class NoOverflow : public IArrayOverflow {
 public:
  bool OnArrayOverflowError(const char*, uint32_t, uint32_t) override { return false; }
};

const std::vector<uint8_t> kAudio = {1, 2, 3, 4, 5};

// Seeds and values are arbitrary; the hex was worked out independently of this code.
const std::vector<Row>& Rows() {
  using SM = ServerMessage;
  using CR = ClientRequest;
  static const std::vector<Row> rows = {
      // Every tag of AudioBegin: J, G, G, C, I, G, A, A; each value takes its own words.
      {"AudioBeginEightFields",
       Direction::kServerToClient,
       0x12345678,
       {S(SM::kAudioBegin,
          {Ticks(133'000'000'000'000'000), Num(128), Num(44100), Num(3), Num(1152), Num(417), Flag(1), Flag(0)})},
       "0a4a77f556a0fb20abb247b249d881472be44e1f4344492c9dfa3f478ee70e9c41ea41f1"},
      // An empty server text is a length of 0 and still one keystream word: the archive name
      // after it is scrambled with the word after that.
      {"EmptyServerTextTakesOneWord",
       Direction::kServerToClient,
       1,
       {S(SM::kConnectResult, {Num(5), Text("")}), S(SM::kArchiveListItem, {Text("Studio A")})},
       "0e4721745299ff0000000006ff08000000321a1636c558dad4"},
      // A flag of 0x100 goes out as 1 (not as its low byte, 0).
      {"FlagByteIsZeroOrOne",
       Direction::kServerToClient,
       0x0BADF00D,
       {S(SM::kArchiveIndexItem, {Ticks(-1), Num(60000), Flag(0x100)}),
        S(SM::kArchiveIndexNewItem, {Ticks(0x0102030405060708), Num(0xFFFFFFFF), Flag(0)})},
       "024a3f8fbc9d76056fbe49bae0202141b8034ad6e2b2300a3b0b9f4955076a3041a6"},
      // Audio bytes go out as they are and take no keystream: the result code after them is
      // scrambled with the first words.
      {"AudioDataIsNotScrambled",
       Direction::kServerToClient,
       7,
       {S(SM::kAudioData, {Bytes(kAudio)}), S(SM::kAudioError, {Num(0), Text("ok")})},
       "0b830500000001020304050d4719bafb19ff02000000c086"},
      {"ArchiveStatusSixtyFourAndSixteenBits",
       Direction::kServerToClient,
       0xFFFFFFFF,
       {S(SM::kArchiveStatus, {Num(0x1122334455667788), Num(7), Num(8), Num(0xBEEF), Num(10)}), S(SM::kAudioEnd, {})},
       "084bac0334cca50b6ab34b666e6352ac37fa95499c1be76344899e4405c30c"},
      // An empty request text is only its length: the password after it starts the keystream.
      {"EmptyClientTextTakesNoWord",
       Direction::kClientToServer,
       1,
       {C(CR::kConnect, {Text(""), Text("Zq3")}), C(CR::kArchiveListRequest, {Num(1)})},
       "02ff00000000ff030000007e05610747e03848a2"},
      {"Requests",
       Direction::kClientToServer,
       0x4B455354,
       {C(CR::kAudioRequest, {Ticks(133'000'000'000'000'000), Num(1500), Num(0xFFFFFFFF)}),
        C(CR::kIndexRequest, {Ticks(0), Ticks(0x7FFFFFFFFFFFFFFF)}), C(CR::kPong, {}),
        C(CR::kAttachToArchive, {Text("Studio A")})},
       "054a4a8e70d7ab25bbce4907c2859d496007c14d064a3dc72f55be1b79024a02fc1073bc140d870400ff080000001c2b3cbe05ce9acf"},
  };
  return rows;
}

class WireBytesTest : public testing::TestWithParam<size_t> {};

TEST_P(WireBytesTest, EncodesToTheHandWrittenBytes) {
  const Row& row = Rows()[GetParam()];
  MemoryDevice wire;
  WireScrambler keystream;
  keystream.Seed(row.seed);
  NoOverflow overflow;
  for (const Message& m : row.messages) {
    const MessageSpec* spec = FindMessage(row.direction, m.id);
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->fieldCount, m.fields.size()) << spec->name;
    std::vector<FieldValue> values;
    for (const Field& f : m.fields) values.push_back(f.value);
    ASSERT_TRUE(EncodeMessage(wire, keystream, *spec, values.data(), &overflow)) << spec->name;
  }
  EXPECT_EQ(Hex(wire.stream), row.hex);
}

TEST_P(WireBytesTest, DecodesTheHandWrittenBytes) {
  const Row& row = Rows()[GetParam()];
  MemoryDevice wire;
  wire.stream = FromHex(row.hex);
  std::vector<Call> expected;
  for (const Message& m : row.messages) {
    std::vector<Rec> recs;
    for (const Field& f : m.fields) recs.push_back(f.decoded);
    expected.emplace_back(m.id, std::move(recs));
  }
  if (row.direction == Direction::kServerToClient) {
    ClientDec dec;
    dec.Scrambler().Seed(row.seed);
    RecordingClient client;
    for (size_t i = 0; i < row.messages.size(); ++i) ASSERT_TRUE(dec.DecodeNext(wire, client)) << i;
    EXPECT_EQ(client.calls, expected);
  } else {
    ServerDec dec;
    dec.Scrambler().Seed(row.seed);
    RecordingHandler handler;
    for (size_t i = 0; i < row.messages.size(); ++i) ASSERT_TRUE(dec.DecodeNext(wire, handler)) << i;
    EXPECT_EQ(handler.calls, expected);
  }
  EXPECT_EQ(wire.readPos, wire.stream.size());
}

INSTANTIATE_TEST_SUITE_P(HandWritten, WireBytesTest, testing::Range<size_t>(0, Rows().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return Rows()[info.param].name; });

}  // namespace
