/*
 * Plays one stretch from a logger server through a chain of callbacks on the message thread.
 * OnConnect logs in, ConnectResult asks for the archive list, ArchiveListEnd attaches to the
 * requested archive, AttachToArchiveResult asks for the index, and OnIndexEnd picks the segment by
 * its place and asks for audio. OnAudioBegin hands the dispatcher's sink to the adapter, so the
 * bytes reach sink_ through AudioSide. Every failure goes through Fail, and `ended_` lets only the
 * first failure or the end act on the player.
 */
#include "tools/cli/CliPlayRemote.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "credentials/LoginDigest.h"
#include "protocol/ConnectionTexts.h"
#include "segments/CLoggerSegmentEntry.h"
#include "segments/ILoggerSegment.h"
#include "tools/cli/EscapeForTerminal.h"

namespace kestrune {

namespace {

// A server's refusal as printed: its text cannot act on the terminal.
std::string Text(uint32_t code, const char* message) {
  // A null message is printed as an empty text, and the text is escaped before the code is added
  // to it.
  return connectiontext::Reply(code, EscapeForTerminal(message != nullptr ? message : ""));
}

}  // namespace

RemoteStretch::RemoteStretch(const RemoteStretchRequest& request, IWrite1& sink, IMp3Player3& player)
    : request_(request),
      sink_(sink),
      player_(player),
      dispatcher_(ClientDispatcher::Instance()),
      source_(KestruneRPCCli::Instance()),
      adapter_(audio_, this),
      pump_(adapter_) {}

RemoteStretch::~RemoteStretch() { Stop(); }

bool RemoteStretch::Start() {
  if (!pump_.Start(dispatcher_)) {
    std::fprintf(stderr, "kestrune-cli play: cannot start the message thread\n");
    return false;
  }
  pumpStarted_ = true;
  // pumpStarted_ is already true here, so Stop still ends the message thread after this failure.
  if (!source_.Open(request_.server)) return Fail(connectiontext::kNotStarted);
  return true;
}

void RemoteStretch::Stop() {
  // Without a started pump there is nothing to end, which also makes the destructor's call
  // harmless after an explicit Stop.
  if (!pumpStarted_) return;
  ended_.store(true);
  (void)source_.StopAudio();
  source_.Close();
  dispatcher_.SetAudioSink(nullptr);
  pump_.Stop();
  pumpStarted_ = false;
}

bool RemoteStretch::Fail(const std::string& text) {
  // The exchange lets only the first caller print and stop the player; every call still returns
  // false.
  if (!ended_.exchange(true)) {
    failed_.store(true);
    std::fprintf(stderr, "kestrune-cli play: %s\n", text.c_str());
    player_.Stop();
  }
  return false;
}

// A request that cannot be written counts as a lost connection.
bool RemoteStretch::Sent(bool ok) { return ok || Fail(connectiontext::kLost); }

bool RemoteStretch::OnConnect() {
  return Sent(source_.Login(request_.user, MakeLoginDigest(request_.user, request_.password)));
}

bool RemoteStretch::ConnectResult(uint32_t code, const char* message) {
  if (code != 0) return Fail(Text(code, message));
  return Sent(source_.RequestArchiveList());
}

bool RemoteStretch::ArchiveListBegin(uint32_t code, const char* message) {
  archives_.clear();
  return code == 0 || Fail(Text(code, message));
}

bool RemoteStretch::ArchiveListItem(const char* name) {
  if (name != nullptr) archives_.emplace_back(name);
  return true;
}

bool RemoteStretch::ArchiveListEnd() {
  // An empty list and a list without the requested name are reported differently; names must match
  // exactly.
  if (archives_.empty()) return Fail(connectiontext::kNoArchives);
  if (std::find(archives_.begin(), archives_.end(), request_.archive) == archives_.end()) {
    return Fail("the server has no archive '" + request_.archive + "'");
  }
  return Sent(source_.AttachToArchive(request_.archive));
}

bool RemoteStretch::AttachToArchiveResult(uint32_t code, const char* message) {
  if (code != 0) return Fail(Text(code, message));
  // The whole archive: the segment is chosen by its place in the index.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Asks for everything from zero to a day past the current time.
  return Sent(source_.RequestIndex(0, now + 24 * 3600, 0, 0, 0));
}

void RemoteStretch::OnIndexBegin(int32_t result, const std::string& text) {
  segments_.clear();
  // Items may still arrive after this failure; OnIndexEnd then returns at once because `ended_` is
  // set.
  if (result != 0) (void)Fail(Text(static_cast<uint32_t>(result), text.c_str()));
}

void RemoteStretch::OnIndexItem(std::unique_ptr<ILoggerSegment> segment) {
  segments_.push_back(std::move(segment));
}

bool RemoteStretch::ArchiveIndexNewItem(ILoggerSegment* segment) {
  // Unasked-for index items are deleted and never added to segments_.
  delete segment;
  return true;
}

void RemoteStretch::OnIndexEnd() {
  if (ended_.load()) return;
  // The segment is chosen by its position: with 3 segments, segment 3 fails with "the archive has
  // 3 segments, no segment 3".
  if (request_.segment < 0 || static_cast<size_t>(request_.segment) >= segments_.size()) {
    (void)Fail("the archive has " + std::to_string(segments_.size()) + " segments, no segment " +
               std::to_string(request_.segment));
    return;
  }
  const ILoggerSegment* segment = segments_[static_cast<size_t>(request_.segment)].get();
  // An offset equal to the duration is refused as well.
  if (request_.offsetMs >= segment->GetDuration()) {
    (void)Fail("the offset lies beyond the segment's end");
    return;
  }
  // The entry points into segments_, which keeps the segment alive.
  const CLoggerSegmentEntry entry(segment, request_.offsetMs, request_.lengthMs.value_or(CLoggerSegmentEntry::kToEnd),
                                  nullptr);
  (void)Sent(source_.RequestAudio(entry));
}

void RemoteStretch::OnAudioBegin() {
  // The sink is set before ReleaseAudio, so the released bytes already have somewhere to go.
  dispatcher_.SetAudioSink(&adapter_);
  source_.ReleaseAudio();
}

void RemoteStretch::OnAudioError(int32_t code, const std::string& text) {
  dispatcher_.SetAudioSink(nullptr);
  (void)Fail(Text(static_cast<uint32_t>(code), text.c_str()));
}

void RemoteStretch::OnAudioEnd() {
  dispatcher_.SetAudioSink(nullptr);
  // Finish is skipped when a failure came first or the user interrupted; `ended_` is set either
  // way.
  if (!ended_.exchange(true) && !interrupted_.load()) player_.Finish();
}

bool RemoteStretch::OnConnectFailed() { return Fail(connectiontext::kNotStarted); }
bool RemoteStretch::OnConnectionLost() { return Fail(connectiontext::kLost); }
bool RemoteStretch::OnConnectionRefused() { return Fail(connectiontext::kRefused); }

}  // namespace kestrune
