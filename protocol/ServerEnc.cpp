/*
 * Turns each IServer request into one catalogue message. The helper looks up the request's spec
 * and passes the braced values, in field order, to EncodeMessage, with the encoder itself as the
 * overflow sink.
 */
#include "protocol/ServerEnc.h"

#include <initializer_list>

#include "protocol/MessageCodec.h"

namespace kestrune {

namespace {

// The initializer list's backing array lives until this full call returns, so values.begin() stays
// valid throughout the encoding.
bool Send(ServerEnc& enc, ClientRequest request, std::initializer_list<FieldValue> values) {
  return EncodeMessage(enc.Device(), enc.Scrambler(), Spec(request), values.begin(), &enc);
}

using R = ClientRequest;

}  // namespace

// Returning false for every over-long text makes EncodeMessage refuse the whole message before any
// byte is written, and the request returns false.
bool ServerEnc::OnArrayOverflowError(const char*, uint32_t, uint32_t) { return false; }

bool ServerEnc::AttachToArchive(const char* archiveName) {
  return Send(*this, R::kAttachToArchive, {FieldValue::Text(archiveName)});
}

bool ServerEnc::Connect(const char* user, const char* passwordDigest) {
  return Send(*this, R::kConnect, {FieldValue::Text(user), FieldValue::Text(passwordDigest)});
}

bool ServerEnc::Pong() { return Send(*this, R::kPong, {}); }

// startTicks goes out as its two's-complement bits, so -1 becomes 0xFFFFFFFFFFFFFFFF, and the
// server decoder casts it back to int64_t.
bool ServerEnc::AudioRequest(int64_t startTicks, uint32_t offsetMs, uint32_t lengthMs) {
  return Send(*this, R::kAudioRequest,
              {FieldValue::Ticks(startTicks), FieldValue::Number(offsetMs), FieldValue::Number(lengthMs)});
}

bool ServerEnc::IndexRequest(int64_t firstTicks, int64_t lastTicks) {
  return Send(*this, R::kIndexRequest, {FieldValue::Ticks(firstTicks), FieldValue::Ticks(lastTicks)});
}

bool ServerEnc::ArchiveListRequest(uint32_t value) {
  return Send(*this, R::kArchiveListRequest, {FieldValue::Number(value)});
}

}  // namespace kestrune
