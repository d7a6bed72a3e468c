#include "audio/RemoteAudioSource.h"

#include "foundation/AbsoluteTime.h"

namespace kestrune {

bool RemoteAudioSource::Open(const std::string& server) {
  return client_.Connect(server.c_str(), KestruneRPCCli::kDefaultPort);
}

void RemoteAudioSource::Close() {
  client_.RequestStartAudio();
  (void)client_.StopAndWait(kStopWaitMs);
}

bool RemoteAudioSource::Login(const std::string& user, const std::string& digest) {
  client_.RequestStartAudio();
  return client_.GetEncoder().Connect(user.c_str(), digest.c_str());
}

bool RemoteAudioSource::RequestArchiveList() {
  client_.RequestStartAudio();
  return client_.GetEncoder().ArchiveListRequest(1);
}

bool RemoteAudioSource::RequestIndex(int64_t from, int64_t to, int32_t, int32_t, int32_t) {
  client_.RequestStartAudio();
  AbsoluteTime first;
  AbsoluteTime last;
  // A time the calendar cannot hold would go out as tick 0 and ask for the wrong range.
  if (!first.SetTimeT(from) || !last.SetTimeT(to)) return false;
  return client_.GetEncoder().IndexRequest(first.GetTicks(), last.GetTicks());
}

bool RemoteAudioSource::RequestAudio(const CLoggerSegmentEntry& entry) {
  client_.RequestStopAudio();
  client_.RequestStartAudio();
  // Without its segment an entry has no start time the server could find.
  if (entry.GetSegment() == nullptr) return false;
  return client_.GetEncoder().AudioRequest(entry.GetStartTime().GetTicks(), entry.GetOffset(), entry.GetLength());
}

bool RemoteAudioSource::StopAudio() {
  client_.RequestStartAudio();
  return client_.GetEncoder().Pong();
}

bool RemoteAudioSource::AttachToArchive(const std::string& name) {
  client_.RequestStartAudio();
  return client_.GetEncoder().AttachToArchive(name.c_str());
}

}  // namespace kestrune
