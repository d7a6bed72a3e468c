// The audio source of a logger server: turns each of the document's requests into a request of
// the process-wide RPC client. Answers arrive as the client's callbacks through its dispatcher
// (the announcements on the window thread, the audio bytes in the dispatcher's audio sink on
// the connection thread). Every operation but Open, IsRemote and Release first opens the audio
// gate, so that a connection thread waiting after an AudioBegin is always let go.
// Failures: Open returns the connection's result; a request that cannot be written (no
// connection yet, or lost) returns false. Threads: all operations on the window thread.
#pragma once

#include <cstdint>
#include <string>

#include "audio/IAudioSourceThread.h"
#include "protocol/KestruneRPCCli.h"

namespace kestrune {

class RemoteAudioSource final : public IAudioSourceThread {
 public:
  static constexpr uint32_t kStopWaitMs = 500;

  // The client lives longer than the source; the source owns nothing. One made with new ends
  // with Release, as every source does.
  explicit RemoteAudioSource(KestruneRPCCli& client = KestruneRPCCli::Instance()) : client_(client) {}

  // `server` is host[:port], port 9020 when the text has none.
  bool Open(const std::string& server) override;
  void Close() override;
  bool Login(const std::string& user, const std::string& digest) override;
  bool RequestArchiveList() override;
  // `from` and `to` are calendar seconds, sent as local ticks.
  bool RequestIndex(int64_t from, int64_t to, int32_t a, int32_t b, int32_t c) override;
  // Audio still arriving from an earlier request is dropped from now on.
  bool RequestAudio(const CLoggerSegmentEntry& entry) override;
  void ReleaseAudio() override { client_.RequestStartAudio(); }
  // The server ends the running send when it reads the Pong.
  bool StopAudio() override;
  bool IsRemote() override { return true; }
  void Release() override { delete this; }
  bool AttachToArchive(const std::string& name) override;

 private:
  KestruneRPCCli& client_;
};

}  // namespace kestrune
