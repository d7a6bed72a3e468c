#include "protocol/ClientEnc.h"

namespace {
FieldValue Num(uint64_t value) { return FieldValue::Number(value); }
FieldValue Flag(bool value) { return FieldValue::Number(value ? 1 : 0); }
}  // namespace

bool ClientEnc::Send(uint8_t id, std::initializer_list<FieldValue> values) {
  return EncodeMessage(device_, scrambler_, *FindMessage(Direction::kServerToClient, id), values.begin(), this);
}

bool ClientEnc::WriteUnchecked(uint8_t id, const FieldValue* values) {
  const MessageSpec* spec = FindMessage(Direction::kServerToClient, id);
  return spec != nullptr && EncodeMessage(device_, scrambler_, *spec, values, nullptr);
}

bool ClientEnc::OnArrayOverflowError(const char*, uint32_t, uint32_t) { return false; }

bool ClientEnc::ArchiveIndexBegin(uint32_t code, const char* message) {
  return Send(0, {Num(code), FieldValue::Text(message)});
}
bool ClientEnc::ArchiveIndexEnd() { return Send(1, {}); }
bool ClientEnc::ArchiveIndexItem(int64_t startTicks, uint32_t durationMs, bool skim) {
  return Send(2, {FieldValue::Ticks(startTicks), Num(durationMs), Flag(skim)});
}
bool ClientEnc::ArchiveIndexNewItem(int64_t startTicks, uint32_t durationMs, bool skim) {
  return Send(3, {FieldValue::Ticks(startTicks), Num(durationMs), Flag(skim)});
}
bool ClientEnc::ArchiveListBegin(uint32_t code, const char* message) {
  return Send(4, {Num(code), FieldValue::Text(message)});
}
bool ClientEnc::ArchiveListEnd() { return Send(5, {}); }
bool ClientEnc::ArchiveListItem(const char* archive) { return Send(6, {FieldValue::Text(archive)}); }
bool ClientEnc::ArchiveStatusError(uint32_t code, const char* message) {
  return Send(7, {Num(code), FieldValue::Text(message)});
}
bool ClientEnc::ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                              uint16_t status5) {
  return Send(8, {Num(status1), Num(status2), Num(status3), Num(status4), Num(status5)});
}
bool ClientEnc::AttachToArchiveResult(uint32_t code, const char* message) {
  return Send(9, {Num(code), FieldValue::Text(message)});
}
bool ClientEnc::AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                           uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) {
  return Send(10, {FieldValue::Ticks(startTicks), Num(bitrateCode), Num(sampleRate), Num(formatByte),
                   Num(groupSamples), Num(groupBytes), Flag(skim), Flag(endFlag)});
}
bool ClientEnc::AudioData(const uint8_t* data, uint32_t size) { return Send(11, {FieldValue::Bytes(data, size)}); }
bool ClientEnc::AudioEnd() { return Send(12, {}); }
bool ClientEnc::AudioError(uint32_t code, const char* message) {
  return Send(13, {Num(code), FieldValue::Text(message)});
}
bool ClientEnc::ConnectResult(uint32_t code, const char* message) {
  return Send(14, {Num(code), FieldValue::Text(message)});
}
bool ClientEnc::Ping() { return Send(15, {}); }
bool ClientEnc::Pong() { return Send(16, {}); }
bool ClientEnc::ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3, uint32_t version4) {
  return Send(17, {Num(version1), Num(version2), Num(version3), Num(version4)});
}
