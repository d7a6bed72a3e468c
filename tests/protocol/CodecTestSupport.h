// Recorders for decoded calls and helpers that make typed calls from catalogue values, so
// that every row can be driven through the typed encoders and decoders alike.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocol/IClient.h"
#include "protocol/IServer.h"
#include "protocol/MessageCodec.h"

using namespace kestrune;

namespace protocoltest {

// One field as a test compares it: a number, or the bytes of a text or array (null: absent).
struct Rec {
  // Holds the value of a numeric field; stays 0 for texts and arrays.
  uint64_t number = 0;
  // Set only by T(nullptr), so an absent text differs from an empty array made by B(nullptr, 0).
  bool null = false;
  std::string bytes;
  // Compares number, null flag and bytes together.
  bool operator==(const Rec&) const = default;
};
using Call = std::pair<uint8_t, std::vector<Rec>>;

inline Rec N(uint64_t v) { return Rec{v, false, {}}; }
// A non-null text is copied up to its first NUL byte.
inline Rec T(const char* text) { return text == nullptr ? Rec{0, true, {}} : Rec{0, false, text}; }
inline Rec B(const uint8_t* data, uint32_t size) {
  // Copies exactly size bytes, zeros included, so arrays compare byte for byte.
  return Rec{0, false, std::string(reinterpret_cast<const char*>(data), size)};
}

// Holds the field, size and maximum of the last overflow report; count tallies every report.
struct OverflowRecord {
  std::string field;
  uint32_t size = 0;
  uint32_t max = 0;
  int count = 0;
};

// Records each IClient call as a Call with the server message id used by CallClient (0 to 17) and
// the fields in catalogue order.
class RecordingClient : public IClient {
 public:
  std::vector<Call> calls;
  OverflowRecord overflow;

  bool OnArrayOverflowError(const char* f, uint32_t s, uint32_t m) override {
    overflow = {f, s, m, overflow.count + 1};
    // Returning false stops the decode, which is what ServerFieldLimits expects when a length is
    // too long.
    return false;
  }
  bool ArchiveIndexBegin(uint32_t c, const char* m) override { return Add(0, {N(c), T(m)}); }
  bool ArchiveIndexEnd() override { return Add(1, {}); }
  bool ArchiveIndexItem(int64_t t, uint32_t d, bool s) override {
    // Casting ticks to uint64_t lets them equal FieldValue::number; for example, INT64_MIN becomes
    // 9223372036854775808.
    return Add(2, {N(static_cast<uint64_t>(t)), N(d), N(s)});
  }
  bool ArchiveIndexNewItem(int64_t t, uint32_t d, bool s) override {
    return Add(3, {N(static_cast<uint64_t>(t)), N(d), N(s)});
  }
  bool ArchiveListBegin(uint32_t c, const char* m) override { return Add(4, {N(c), T(m)}); }
  bool ArchiveListEnd() override { return Add(5, {}); }
  bool ArchiveListItem(const char* a) override { return Add(6, {T(a)}); }
  bool ArchiveStatusError(uint32_t c, const char* m) override { return Add(7, {N(c), T(m)}); }
  bool ArchiveStatus(uint64_t a, uint64_t b, uint32_t c, uint16_t d, uint16_t e) override {
    return Add(8, {N(a), N(b), N(c), N(d), N(e)});
  }
  bool AttachToArchiveResult(uint32_t c, const char* m) override { return Add(9, {N(c), T(m)}); }
  bool AudioBegin(int64_t t, uint32_t br, uint32_t sr, uint8_t f, uint32_t gs, uint32_t gb, bool s,
                  bool e) override {
    return Add(10, {N(static_cast<uint64_t>(t)), N(br), N(sr), N(f), N(gs), N(gb), N(s), N(e)});
  }
  bool AudioData(const uint8_t* d, uint32_t n) override {
    // Keeps the pointer the decoder passed in.
    lastAudio = d;
    return Add(11, {B(d, n)});
  }
  bool AudioEnd() override { return Add(12, {}); }
  bool AudioError(uint32_t c, const char* m) override { return Add(13, {N(c), T(m)}); }
  bool ConnectResult(uint32_t c, const char* m) override { return Add(14, {N(c), T(m)}); }
  bool Ping() override { return Add(15, {}); }
  bool Pong() override { return Add(16, {}); }
  bool ServerVersionResult(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    return Add(17, {N(a), N(b), N(c), N(d)});
  }

  const uint8_t* lastAudio = nullptr;

 private:
  bool Add(uint8_t id, std::vector<Rec> recs) {
    calls.emplace_back(id, std::move(recs));
    // Returning true lets the decoder treat the call as handled.
    return true;
  }
};

// Records requests by identifier. Ids 1 and 3 have no typed method here.
class RecordingHandler : public IServerHandler {
 public:
  std::vector<Call> calls;
  OverflowRecord overflow;

  bool OnArrayOverflowError(const char* f, uint32_t s, uint32_t m) override {
    overflow = {f, s, m, overflow.count + 1};
    return false;
  }
  bool AttachToArchive(const char* a) override { return Add(0, {T(a)}); }
  bool Connect(const char* u, const char* p) override { return Add(2, {T(u), T(p)}); }
  bool Pong() override { return Add(4, {}); }
  bool AudioRequest(int64_t t, uint32_t o, uint32_t l) override {
    return Add(5, {N(static_cast<uint64_t>(t)), N(o), N(l)});
  }
  bool IndexRequest(int64_t a, int64_t b) override {
    return Add(6, {N(static_cast<uint64_t>(a)), N(static_cast<uint64_t>(b))});
  }
  bool ArchiveListRequest(uint32_t v) override { return Add(7, {N(v)}); }
  // Requests without a typed operation are recorded with only their identifier.
  bool UnnamedRequest(uint8_t id) override { return Add(id, {}); }

 private:
  bool Add(uint8_t id, std::vector<Rec> recs) {
    calls.emplace_back(id, std::move(recs));
    return true;
  }
};

inline const char* Txt(const FieldValue& v) { return static_cast<const char*>(v.data); }
// U keeps the low 32 bits; J reads the same 64 bits as a signed value.
inline uint32_t U(const FieldValue& v) { return static_cast<uint32_t>(v.number); }
inline int64_t J(const FieldValue& v) { return static_cast<int64_t>(v.number); }

// Makes the typed IClient call for server message `id` with catalogue-ordered values.
inline bool CallClient(IClient& c, uint8_t id, const std::vector<FieldValue>& v) {
  // Each case unpacks catalogue-ordered values into the typed call's parameters; an unknown id
  // returns false.
  switch (id) {
    case 0: return c.ArchiveIndexBegin(U(v[0]), Txt(v[1]));
    case 1: return c.ArchiveIndexEnd();
    // A flag is true for any non-zero number.
    case 2: return c.ArchiveIndexItem(J(v[0]), U(v[1]), v[2].number != 0);
    case 3: return c.ArchiveIndexNewItem(J(v[0]), U(v[1]), v[2].number != 0);
    case 4: return c.ArchiveListBegin(U(v[0]), Txt(v[1]));
    case 5: return c.ArchiveListEnd();
    case 6: return c.ArchiveListItem(Txt(v[0]));
    case 7: return c.ArchiveStatusError(U(v[0]), Txt(v[1]));
    case 8:
      return c.ArchiveStatus(v[0].number, v[1].number, U(v[2]), static_cast<uint16_t>(v[3].number),
                             static_cast<uint16_t>(v[4].number));
    case 9: return c.AttachToArchiveResult(U(v[0]), Txt(v[1]));
    case 10:
      return c.AudioBegin(J(v[0]), U(v[1]), U(v[2]), static_cast<uint8_t>(v[3].number), U(v[4]), U(v[5]),
                          v[6].number != 0, v[7].number != 0);
    // AudioData is passed the array's data and length directly.
    case 11: return c.AudioData(static_cast<const uint8_t*>(v[0].data), v[0].length);
    case 12: return c.AudioEnd();
    case 13: return c.AudioError(U(v[0]), Txt(v[1]));
    case 14: return c.ConnectResult(U(v[0]), Txt(v[1]));
    case 15: return c.Ping();
    case 16: return c.Pong();
    case 17: return c.ServerVersionResult(U(v[0]), U(v[1]), U(v[2]), U(v[3]));
    default: return false;
  }
}

// Makes the typed IServer call for request `id`; false for identifiers without an operation.
inline bool CallServer(IServer& s, uint8_t id, const std::vector<FieldValue>& v) {
  // Only ids 0, 2 and 4 to 7 have typed operations.
  switch (id) {
    case 0: return s.AttachToArchive(Txt(v[0]));
    case 2: return s.Connect(Txt(v[0]), Txt(v[1]));
    case 4: return s.Pong();
    case 5: return s.AudioRequest(J(v[0]), U(v[1]), U(v[2]));
    case 6: return s.IndexRequest(J(v[0]), J(v[1]));
    case 7: return s.ArchiveListRequest(U(v[0]));
    default: return false;
  }
}

// Must match the cases in CallServer, since RoundTrip compares typed requests only for these ids.
inline bool HasTypedRequest(uint8_t id) { return id == 0 || id == 2 || (id >= 4 && id <= 7); }

}  // namespace protocoltest
