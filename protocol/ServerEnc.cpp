#include "protocol/ServerEnc.h"

#include "protocol/MessageCodec.h"

namespace {

bool Send(ServerEnc& enc, uint8_t id, std::initializer_list<FieldValue> values) {
  return EncodeMessage(enc.Device(), enc.Scrambler(), *FindMessage(Direction::kClientToServer, id), values.begin(),
                       &enc);
}

}  // namespace

bool ServerEnc::OnArrayOverflowError(const char*, uint32_t, uint32_t) { return false; }

bool ServerEnc::AttachToArchive(const char* archiveName) { return Send(*this, 0, {FieldValue::Text(archiveName)}); }

bool ServerEnc::Connect(const char* user, const char* passwordDigest) {
  return Send(*this, 2, {FieldValue::Text(user), FieldValue::Text(passwordDigest)});
}

bool ServerEnc::Pong() { return Send(*this, 4, {}); }

bool ServerEnc::AudioRequest(int64_t startTicks, uint32_t offsetMs, uint32_t lengthMs) {
  return Send(*this, 5, {FieldValue::Ticks(startTicks), FieldValue::Number(offsetMs), FieldValue::Number(lengthMs)});
}

bool ServerEnc::IndexRequest(int64_t firstTicks, int64_t lastTicks) {
  return Send(*this, 6, {FieldValue::Ticks(firstTicks), FieldValue::Ticks(lastTicks)});
}

bool ServerEnc::ArchiveListRequest(uint32_t value) { return Send(*this, 7, {FieldValue::Number(value)}); }
