/*
 * Serialises IClient calls as server messages. Each typed method packs its arguments into
 * FieldValues in field order and passes them through Send to the virtual SendMessage. By default
 * SendMessage calls Write, which encodes the message onto device_ while scrambler_ advances the
 * keystream.
 */
#include "protocol/ClientEnc.h"

namespace kestrune {

namespace {
// Num widens every numeric argument to uint64_t. Flag sends 1 or 0, and start ticks go through
// FieldValue::Ticks instead.
FieldValue Num(uint64_t value) { return FieldValue::Number(value); }
FieldValue Flag(bool value) { return FieldValue::Number(value ? 1 : 0); }
FieldValue Text(const char* text) { return FieldValue::Text(text); }
using M = ServerMessage;
}  // namespace

bool ClientEnc::Write(const MessageSpec& spec, const FieldValue* values, bool checkLimits) {
  // With checkLimits set, this object is the overflow handler, and its OnArrayOverflowError
  // returns false. With it cleared, null is passed and lengths go out unchecked.
  return EncodeMessage(device_, scrambler_, spec, values, checkLimits ? this : nullptr);
}

// The list's elements are contiguous and live until the end of the full expression, which covers
// the whole send. Their count must equal the spec's field count.
bool ClientEnc::Send(ServerMessage message, std::initializer_list<FieldValue> values) {
  return SendMessage(Spec(message), values.begin());
}

// Returning false refuses a message whose text or byte array is over its limit.
bool ClientEnc::OnArrayOverflowError(const char*, uint32_t, uint32_t) { return false; }

bool ClientEnc::ArchiveIndexBegin(uint32_t code, const char* message) {
  return Send(M::kArchiveIndexBegin, {Num(code), Text(message)});
}
// Messages without fields pass an empty list; no value is read for them.
bool ClientEnc::ArchiveIndexEnd() { return Send(M::kArchiveIndexEnd, {}); }
bool ClientEnc::ArchiveIndexItem(int64_t startTicks, uint32_t durationMs, bool skim) {
  return Send(M::kArchiveIndexItem, {FieldValue::Ticks(startTicks), Num(durationMs), Flag(skim)});
}
bool ClientEnc::ArchiveIndexNewItem(int64_t startTicks, uint32_t durationMs, bool skim) {
  return Send(M::kArchiveIndexNewItem, {FieldValue::Ticks(startTicks), Num(durationMs), Flag(skim)});
}
bool ClientEnc::ArchiveListBegin(uint32_t code, const char* message) {
  return Send(M::kArchiveListBegin, {Num(code), Text(message)});
}
bool ClientEnc::ArchiveListEnd() { return Send(M::kArchiveListEnd, {}); }
bool ClientEnc::ArchiveListItem(const char* archive) { return Send(M::kArchiveListItem, {Text(archive)}); }
bool ClientEnc::ArchiveStatusError(uint32_t code, const char* message) {
  return Send(M::kArchiveStatusError, {Num(code), Text(message)});
}
bool ClientEnc::ArchiveStatus(uint64_t status1, uint64_t status2, uint32_t status3, uint16_t status4,
                              uint16_t status5) {
  // This order must match ClientDec's reading of kArchiveStatus, from v[0] to v[4].
  return Send(M::kArchiveStatus, {Num(status1), Num(status2), Num(status3), Num(status4), Num(status5)});
}
bool ClientEnc::AttachToArchiveResult(uint32_t code, const char* message) {
  return Send(M::kAttachToArchiveResult, {Num(code), Text(message)});
}
bool ClientEnc::AudioBegin(int64_t startTicks, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte,
                           uint32_t groupSamples, uint32_t groupBytes, bool skim, bool endFlag) {
  return Send(M::kAudioBegin, {FieldValue::Ticks(startTicks), Num(bitrateCode), Num(sampleRate), Num(formatByte),
                               Num(groupSamples), Num(groupBytes), Flag(skim), Flag(endFlag)});
}
bool ClientEnc::AudioData(const uint8_t* data, uint32_t size) {
  // The data and size travel as one byte-array field. A size over that field's limit makes the
  // call return false.
  return Send(M::kAudioData, {FieldValue::Bytes(data, size)});
}
bool ClientEnc::AudioEnd() { return Send(M::kAudioEnd, {}); }
bool ClientEnc::AudioError(uint32_t code, const char* message) {
  return Send(M::kAudioError, {Num(code), Text(message)});
}
bool ClientEnc::ConnectResult(uint32_t code, const char* message) {
  return Send(M::kConnectResult, {Num(code), Text(message)});
}
bool ClientEnc::Ping() { return Send(M::kPing, {}); }
bool ClientEnc::Pong() { return Send(M::kPong, {}); }
bool ClientEnc::ServerVersionResult(uint32_t version1, uint32_t version2, uint32_t version3, uint32_t version4) {
  return Send(M::kServerVersionResult, {Num(version1), Num(version2), Num(version3), Num(version4)});
}

}  // namespace kestrune
