/*
 * Serves one client connection on its own thread. Run picks the handshake path: a stalled or
 * wrong-magic handshake under a fault, or Serve, which completes the handshake and then loops.
 * Each turn batches its output, waits for a request, reads it through RequestReader, sends pings
 * and newly added live segments, and sends a paced burst of audio. The watchdog thread reads the
 * time-out state (armedFor_, armedAtMs_, limitMs_) and may call Close at any moment, which is why
 * the transport hand-over and Close share transportMutex_. A logged-in session holds one slot of
 * context_.loggedInClients until it ends or a later log-in fails.
 */
#include "tools/sim/SimSession.h"

#include <algorithm>
#include <cstring>

#include "foundation/BaseTime.h"
#include "foundation/TickCount.h"
#include "foundation/WaitCode.h"
#include "protocol/Handshake.h"
#include "tools/sim/SimInputFile.h"
#include "tools/sim/SimLog.h"

namespace kestrune {

namespace {

// Result codes of the replies; 0 is success.
constexpr uint32_t kBadLogin = 1;
// Each refusal below uses one of these codes; the error-after fault uses kSimFailureCode instead.
constexpr uint32_t kNotLoggedIn = 2;
constexpr uint32_t kNoSuchArchive = 3;
constexpr uint32_t kNotAttached = 4;
constexpr uint32_t kNoSuchSegment = 5;
constexpr uint32_t kNoAudio = 6;
constexpr uint32_t kOffsetPastEnd = 7;
constexpr uint32_t kReadFailed = 8;
constexpr uint32_t kServerFull = 9;

// A length that asks for the rest of the segment.
constexpr uint32_t kToTheEnd = 0xFFFFFFFF;

// The longest a turn waits for a request. It also caps the audio pacing wait, so requests are
// still read while audio is held back.
constexpr uint32_t kIdleWaitMs = 100;
// Bytes read from a segment file on each refill of the audio buffer.
constexpr size_t kReadChunk = 64 * 1024;
// The most audio pieces sent in one turn, so a fast connection still returns to reading requests
// between bursts.
constexpr int kPiecesPerBurst = 32;

// A null text reads as empty.
const char* Text(const char* text) { return text == nullptr ? "" : text; }

}  // namespace

// pending_ keeps the transport until Serve takes it. Until then pendingRaw_ lets Close, called
// from another thread, reach that transport.
SimSession::SimSession(SimContext& context, std::unique_ptr<DataTransport> transport, uint32_t id, uint32_t seed)
    : context_(context),
      id_(id),
      pending_(std::move(transport)),
      pendingRaw_(pending_.get()),
      out_(connection_, context.faults, context.options.chatty, seed) {}

SimSession::~SimSession() { CloseAudioFile(); }

// Hands each request on once it has been read whole, with its time-out stopped: answering it
// may take long (a slow reader of a long index) and that is not a half-sent request.
class SimSession::RequestReader : public IServerHandler {
 public:
  explicit RequestReader(SimSession& session) : s_(session) {}
  // Each hook disarms first. A false return from the session ends the read, and with it the
  // session.
  bool OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) override {
    s_.Disarm();
    return s_.OnArrayOverflowError(fieldName, size, max);
  }
  bool AttachToArchive(const char* archiveName) override {
    s_.Disarm();
    return s_.AttachToArchive(archiveName);
  }
  bool Connect(const char* user, const char* passwordDigest) override {
    s_.Disarm();
    return s_.Connect(user, passwordDigest);
  }
  bool Pong() override {
    s_.Disarm();
    return s_.Pong();
  }
  bool AudioRequest(int64_t startTicks, uint32_t offsetMs, uint32_t lengthMs) override {
    s_.Disarm();
    return s_.AudioRequest(startTicks, offsetMs, lengthMs);
  }
  bool IndexRequest(int64_t firstTicks, int64_t lastTicks) override {
    s_.Disarm();
    return s_.IndexRequest(firstTicks, lastTicks);
  }
  bool ArchiveListRequest(uint32_t value) override {
    s_.Disarm();
    return s_.ArchiveListRequest(value);
  }
  bool UnnamedRequest(uint8_t id) override {
    s_.Disarm();
    return s_.UnnamedRequest(id);
  }

 private:
  SimSession& s_;
};

// The limit is at least 1 ms, because a zero limit is what CloseIfOverdue treats as disarmed: a
// tiny time would otherwise truncate to 0 and never fire.
void SimSession::Arm(double seconds, const char* what) {
  armedFor_.store(what);
  armedAtMs_.store(GetTickCountMs());
  limitMs_.store(std::max<uint32_t>(1, static_cast<uint32_t>(seconds * 1000)));
}

void SimSession::CloseIfOverdue() {
  const uint32_t limit = limitMs_.load();
  // Called by the watchdog thread. A session armed at 1000 ms with a 20 s limit is closed on the
  // first check at or after 21000 ms.
  if (limit == 0 || TicksSinceMs(armedAtMs_.load()) < limit) return;
  // Cleared before closing, so each overrun is logged and acted on once.
  limitMs_.store(0);
  SimLog("client %u: %s not completed within %.3g s; closing", id_, armedFor_.load(), limit / 1000.0);
  Close();
}

bool SimSession::TakeLoginSlot() {
  // A session that logs in again does not take a second slot.
  if (holdsLoginSlot_) return true;
  uint32_t now = context_.loggedInClients.load();
  // compare_exchange_weak reloads now when another session got in between. The count therefore
  // rises only while it is below the limit, and two log-ins can never both take the last slot.
  do {
    if (now >= context_.options.maxClients) return false;
  } while (!context_.loggedInClients.compare_exchange_weak(now, now + 1));
  holdsLoginSlot_ = true;
  return true;
}

void SimSession::LeaveLoginSlot() {
  // Does nothing when no slot is held, so Run may call it at every end.
  if (!holdsLoginSlot_) return;
  holdsLoginSlot_ = false;
  context_.loggedInClients.fetch_sub(1);
}

void SimSession::Close() {
  std::lock_guard lock(transportMutex_);
  // closing_ stops Serve from taking the transport if this runs first. Once Serve has taken it,
  // pendingRaw_ is null and the connection is closed instead.
  closing_ = true;
  if (pendingRaw_ != nullptr) pendingRaw_->Close();
  connection_.Close();
}

void SimSession::Run() {
  // Only one handshake fault applies; stall-handshake wins when both are given.
  if (context_.faults.stallHandshake) {
    // The handshake's time-out still holds: it is how a server closes during the handshake.
    Arm(context_.options.handshakeTimeoutS, "the handshake");
    StallHandshake(*pendingRaw_);
  } else if (context_.faults.badMagic) {
    AnswerWithBadMagic(*pendingRaw_);
  } else {
    Serve();
  }
  // Whichever path ran, the time-out is stopped, the login slot is returned, and both the unused
  // transport and the connection are closed.
  Disarm();
  LeaveLoginSlot();
  std::lock_guard lock(transportMutex_);
  if (pendingRaw_ != nullptr) pendingRaw_->Close();
  connection_.Close();
  SimLog("client %u: disconnected", id_);
}

void SimSession::StallHandshake(DataTransport& transport) {
  SimLog("client %u: connected; the handshake is never answered (fault)", id_);
  uint8_t byte = 0;
  for (;;) {
    // Reads and discards whatever the client sends, so only an error or the peer closing ends the
    // stall.
    const int ready = transport.WaitReadable(kIdleWaitMs);
    if (ready < 0) return;
    if (ready > 0 && transport.Receive(&byte, 1) <= 0) return;
  }
}

void SimSession::AnswerWithBadMagic(DataTransport& transport) {
  uint8_t hello[kHandshakeBlockBytes];
  // Waits up to 5 s for a whole hello; a short or missing one ends the session without a reply.
  if (transport.WaitReadable(5000) <= 0 || transport.Receive(hello, kHandshakeBlockBytes) != kHandshakeBlockBytes) {
    return;
  }
  // The bytes after the four-byte word are zero, because aggregate initialisation fills the rest.
  uint8_t reply[kHandshakeBlockBytes] = {'I', 'R', 'P', 'X'};
  SimLog("client %u: handshake answered with a wrong magic word (fault)", id_);
  if (transport.Send(reply, kHandshakeBlockBytes) != kHandshakeBlockBytes) return;
  // The client gives up on its own; wait a little for it so it reads the reply, not a reset.
  uint8_t byte = 0;
  if (transport.WaitReadable(2000) > 0) (void)transport.Receive(&byte, 1);
}

void SimSession::Serve() {
  std::unique_ptr<DataTransport> transport;
  {
    std::lock_guard lock(transportMutex_);
    // A Close that came before this point ends the session here. After it, Close reaches the
    // transport through connection_.
    if (closing_) return;
    transport = std::move(pending_);
    pendingRaw_ = nullptr;
  }
  Arm(context_.options.handshakeTimeoutS, "the handshake");
  const HandshakeResult handshake = connection_.Start(std::move(transport));
  Disarm();
  if (handshake != HandshakeResult::kSuccess) {
    SimLog("client %u: handshake failed (%s)", id_,
           handshake == HandshakeResult::kMismatch ? "not this protocol" : "no hello");
    return;
  }
  // The outgoing keystream can start only now, because its seed comes from the handshake.
  out_.Seed(connection_.Seeds().decoderSeed);
  SimLog("client %u: connected", id_);
  lastPingMs_ = GetTickCountMs();
  for (;;) {
    RefreshFigures();
    // Everything one turn writes goes out together at its end; nothing waits during a read.
    out_.BeginBatch();
    // While audio is being sent, the wait is the pacing delay, which is 0 when the next burst is
    // due, so the call only polls for a request.
    int read = connection_.WaitRequest(audio_.active ? AudioWaitMs() : kIdleWaitMs);
    if (read == kWaitReady) {
      // From its first byte on, a request must arrive whole within its time-out.
      Arm(context_.options.requestTimeoutS, "a request");
      RequestReader reader(*this);
      read = connection_.ReadRequest(reader) ? kWaitReady : kWaitError;
      Disarm();
    }
    // The audio burst runs only when reading and housekeeping succeeded and pacing allows sending
    // now.
    const bool ok = read != kWaitError && Housekeeping() &&
                    (!audio_.active || AudioWaitMs() != 0 || SendAudioBurst());
    // EndBatch is evaluated first, so what this turn wrote is flushed even when the turn failed
    // and the session is about to end.
    if (!out_.EndBatch() || !ok) return;
  }
}

void SimSession::RefreshFigures() {
  if (!context_.options.chatty) return;
  SimStatusFigures figures;
  figures.totalBytes = context_.archives.TotalBytes();
  figures.clients = context_.activeClients.load();
  figures.segments = context_.archives.TotalSegments();
  // Values above the 16-bit status fields are capped: a client limit of 70000 is reported as
  // 65535.
  figures.archives = static_cast<uint16_t>(std::min<size_t>(context_.archives.Names().size(), UINT16_MAX));
  figures.maxClients = static_cast<uint16_t>(std::min<uint32_t>(context_.options.maxClients, UINT16_MAX));
  out_.SetStatusFigures(figures);
}

bool SimSession::Housekeeping() {
  const double interval = context_.options.pingIntervalS;
  // With a 30 s interval, a ping goes out on the first turn at least 30000 ms after the last.
  // pingsOutstanding_ counts it, so the matching Pong is told apart from a stop.
  if (interval > 0 && TicksSinceMs(lastPingMs_) >= static_cast<uint32_t>(interval * 1000)) {
    lastPingMs_ = GetTickCountMs();
    if (!out_.Ping()) return false;
    ++pingsOutstanding_;
  }
  // Announces segments added since the client attached or last asked for the index. With 10 seen
  // and a count of 12, the segments From returns are announced and seen becomes 12.
  if (!archive_.empty() && context_.archives.Count(archive_) > archiveSeen_) {
    const std::vector<SimSegment> added = context_.archives.From(archive_, archiveSeen_);
    archiveSeen_ += added.size();
    for (const SimSegment& s : added) {
      SimLog("client %u: announce %s segment %s (%u ms)", id_, archive_.c_str(), TicksText(s.startTicks).c_str(),
             s.durationMs);
      if (!out_.ArchiveIndexNewItem(s.startTicks, s.durationMs, s.skim)) return false;
    }
  }
  return true;
}

uint32_t SimSession::AudioWaitMs() const {
  const uint32_t rate = context_.options.audioRateKBps;
  if (rate == 0) return 0;
  // KB per second equals bytes per millisecond: at 16 KB/s, 500 ms after the start, 8000 bytes are
  // allowed.
  const uint64_t allowed = uint64_t(TicksSinceMs(audio_.startMs)) * rate;  // bytes: KB/s x ms
  if (audio_.sent < allowed) return 0;
  // With 9000 sent that is (1000 / 16) + 1 = 63 ms. The + 1 keeps any excess from rounding down to
  // no wait, and the result is capped at kIdleWaitMs.
  const uint64_t aheadMs = (audio_.sent - allowed) / rate + 1;
  return static_cast<uint32_t>(std::min<uint64_t>(aheadMs, kIdleWaitMs));
}

bool SimSession::SendAudioBurst() {
  const uint32_t pieceLimit = out_.AudioPieceBytes();
  for (int piece = 0; piece < kPiecesPerBurst && audio_.remaining > 0; ++piece) {
    if (audio_.bufferPos == audio_.bufferEnd) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(audio_.remaining, kReadChunk));
      // The buffer is refilled only when empty, reading no more than the send still needs.
      const size_t got = std::fread(audio_.buffer.data(), 1, want, audio_.file);
      // A file shorter than the segment's data ends the send with AudioEnd rather than ending the
      // session.
      if (got == 0) {
        SimLog("client %u: the segment file ended early", id_);
        return EndAudio("file ended early");
      }
      audio_.bufferPos = 0;
      audio_.bufferEnd = got;
    }
    // Each piece is the smallest of the piece limit, the bytes still owed and the bytes buffered:
    // 2500 owed under an 1100-byte limit go out as 1100, 1100 and 300.
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(
        {uint64_t(pieceLimit), audio_.remaining, uint64_t(audio_.bufferEnd - audio_.bufferPos)}));
    if (!out_.AudioData(audio_.buffer.data() + audio_.bufferPos, size)) return false;
    audio_.bufferPos += size;
    audio_.remaining -= size;
    audio_.sent += size;
    // Stops the burst as soon as the rate limit is reached, so pacing holds to within one piece.
    if (AudioWaitMs() != 0) break;
  }
  // The last piece leads straight to AudioEnd in the same turn.
  return audio_.remaining > 0 || EndAudio("complete");
}

bool SimSession::EndAudio(const char* why) {
  SimLog("client %u: audio end after %llu bytes (%s)", id_, static_cast<unsigned long long>(audio_.sent), why);
  // The send is marked over before AudioEnd is written, so it stops even when that write fails.
  audio_.active = false;
  CloseAudioFile();
  audio_.remaining = 0;
  return out_.AudioEnd();
}

void SimSession::CloseAudioFile() {
  if (audio_.file != nullptr) std::fclose(audio_.file);
  audio_.file = nullptr;
}

bool SimSession::RefuseAudio(uint32_t code, const char* message) {
  // audioRequestText_ is set by AudioRequest before any refusal.
  SimLog("client %u: %s refused: %s", id_, audioRequestText_.c_str(), message);
  return out_.AudioError(code, message);
}

bool SimSession::OnArrayOverflowError(const char* fieldName, uint32_t size, uint32_t max) {
  SimLog("client %u: request field %s of %u bytes is over its limit of %u; closing", id_, Text(fieldName), size,
         max);
  // False ends the session: a request over a field limit is not answered.
  return false;
}

bool SimSession::FaultRefuses(const char* request) {
  // The count is compared before it rises, so error-after:2 refuses the third counted request, and
  // only that one.
  if (requestsAnswered_++ != context_.faults.errorAfter) return false;
  SimLog("client %u: %s refused with code %u (fault)", id_, request, kSimFailureCode);
  return true;
}

bool SimSession::Connect(const char* user, const char* passwordDigest) {
  if (FaultRefuses("Connect")) return out_.ConnectResult(kSimFailureCode, kSimFailureText);
  user_ = context_.users.CheckDigest(Text(user), Text(passwordDigest));
  // Every log-in attempt detaches the archive, whether it succeeds or not.
  archive_.clear();
  if (user_ == nullptr) {
    // A failed log-in also logs the session out and frees its slot.
    LeaveLoginSlot();
    SimLog("client %u: Connect user=%s refused", id_, Text(user));
    return out_.ConnectResult(kBadLogin, "Invalid user name or password");
  }
  // The credentials are checked before a slot is taken, so a wrong password never counts against
  // the limit.
  if (!TakeLoginSlot()) {
    user_ = nullptr;
    SimLog("client %u: Connect user=%s refused: %u clients are logged in already", id_, Text(user),
           context_.options.maxClients);
    return out_.ConnectResult(kServerFull, "The server connection limit was reached");
  }
  SimLog("client %u: Connect user=%s ok", id_, Text(user));
  return out_.ConnectResult(0, "Welcome");
}

bool SimSession::ArchiveListRequest(uint32_t value) {
  if (FaultRefuses("ArchiveListRequest")) return out_.ArchiveListBegin(kSimFailureCode, kSimFailureText);
  if (user_ == nullptr) {
    SimLog("client %u: ArchiveListRequest %u refused: not logged in", id_, value);
    return out_.ArchiveListBegin(kNotLoggedIn, "Not logged in");
  }
  std::vector<std::string> names;
  // Only archives this user may open are listed; value is only logged.
  for (const std::string& name : context_.archives.Names())
    if (SimUsers::MayOpen(*user_, name)) names.push_back(name);
  SimLog("client %u: ArchiveListRequest %u: %zu archives", id_, value, names.size());
  if (!out_.ArchiveListBegin(0, "OK")) return false;
  for (const std::string& name : names)
    if (!out_.ArchiveListItem(name.c_str())) return false;
  return out_.ArchiveListEnd();
}

bool SimSession::AttachToArchive(const char* archiveName) {
  const std::string name = Text(archiveName);
  if (FaultRefuses("AttachToArchive")) return out_.AttachToArchiveResult(kSimFailureCode, kSimFailureText);
  if (user_ == nullptr) {
    SimLog("client %u: AttachToArchive '%s' refused: not logged in", id_, name.c_str());
    return out_.AttachToArchiveResult(kNotLoggedIn, "Not logged in");
  }
  // Cleared before the checks, so a failed attach leaves no archive attached.
  archive_.clear();
  if (!context_.archives.Exists(name) || !SimUsers::MayOpen(*user_, name)) {
    SimLog("client %u: AttachToArchive '%s' refused", id_, name.c_str());
    return out_.AttachToArchiveResult(kNoSuchArchive, "Archive not found or access denied");
  }
  archive_ = name;
  // Segments present now count as seen, so only those added later are announced.
  archiveSeen_ = context_.archives.Count(name);
  SimLog("client %u: AttachToArchive '%s' ok", id_, name.c_str());
  return out_.AttachToArchiveResult(0, "OK");
}

bool SimSession::IndexRequest(int64_t firstTicks, int64_t lastTicks) {
  const std::string range = TicksText(firstTicks) + " to " + TicksText(lastTicks);
  if (FaultRefuses("IndexRequest")) return out_.ArchiveIndexBegin(kSimFailureCode, kSimFailureText);
  if (user_ == nullptr || archive_.empty()) {
    SimLog("client %u: IndexRequest %s refused", id_, range.c_str());
    // Not being logged in is reported ahead of not being attached.
    return user_ == nullptr ? out_.ArchiveIndexBegin(kNotLoggedIn, "Not logged in")
                            : out_.ArchiveIndexBegin(kNotAttached, "No archive attached");
  }
  // What the index holds is not announced again afterwards.
  const std::vector<SimSegment> segments = context_.archives.Index(archive_, firstTicks, lastTicks, &archiveSeen_);
  SimLog("client %u: IndexRequest %s: %zu segments", id_, range.c_str(), segments.size());
  if (!out_.ArchiveIndexBegin(0, "OK")) return false;
  for (const SimSegment& s : segments)
    if (!out_.ArchiveIndexItem(s.startTicks, s.durationMs, s.skim)) return false;
  return out_.ArchiveIndexEnd();
}

bool SimSession::AudioRequest(int64_t startTicks, uint32_t offsetMs, uint32_t lengthMs) {
  // A new request replaces the send in progress, which ends as a complete one would.
  if (audio_.active && !EndAudio("replaced by a new request")) return false;
  audioRequestText_ = "AudioRequest " + TicksText(startTicks) + " offset " + std::to_string(offsetMs) +
                      " ms length " + std::to_string(lengthMs) + " ms";
  if (FaultRefuses("AudioRequest")) return out_.AudioError(kSimFailureCode, kSimFailureText);
  if (user_ == nullptr) return RefuseAudio(kNotLoggedIn, "Not logged in");
  if (archive_.empty()) return RefuseAudio(kNotAttached, "No archive attached");
  SimSegment segment;
  if (!context_.archives.Find(archive_, startTicks, segment)) return RefuseAudio(kNoSuchSegment, "Segment not found");
  if (segment.path.empty()) return RefuseAudio(kNoAudio, "This archive keeps no audio");
  if (offsetMs > segment.durationMs) return RefuseAudio(kOffsetPastEnd, "The offset lies beyond the end of the segment");

  const Mp3StreamFormat& format = segment.format;
  // The offset's byte count is capped at the data size.
  const uint64_t skip = std::min(format.GetBytesForMs(offsetMs, false), segment.dataBytes);
  // A stretch that reaches the end of the segment gets every byte to the last: with padded
  // frames (44.1 kHz) whole groups of the nominal size fall short of the data.
  const bool toTheEnd = lengthMs == kToTheEnd || uint64_t(offsetMs) + lengthMs >= segment.durationMs;
  const uint64_t left = segment.dataBytes - skip;
  // Otherwise the length's byte count is capped at what is left after the skip.
  audio_.remaining = toTheEnd ? left : std::min(format.GetBytesForMs(lengthMs, true), left);
  CloseAudioFile();
  uint64_t fileBytes = 0;
  const Result<> opened = OpenRegularFile(segment.path, audio_.file, fileBytes);
  // The file is positioned at the segment's data offset plus the skipped bytes.
  if (!opened || fseeko(audio_.file, static_cast<off_t>(segment.dataOffset + skip), SEEK_SET) != 0) {
    SimLog("client %u: %s: %s", id_, segment.path.c_str(), opened.Reason().c_str());
    CloseAudioFile();
    return RefuseAudio(kReadFailed, "The segment's audio cannot be read");
  }
  audio_.buffer.resize(kReadChunk);
  audio_.bufferPos = audio_.bufferEnd = 0;
  audio_.sent = 0;
  audio_.startMs = GetTickCountMs();
  audio_.active = true;
  // Announced at the requested offset to the second, as the player's own file source does.
  const int64_t announced = startTicks + int64_t((uint64_t(offsetMs) + 500) / 1000) * kTicksPerSecond;
  SimLog("client %u: %s: %llu bytes from byte %llu", id_, audioRequestText_.c_str(),
         static_cast<unsigned long long>(audio_.remaining), static_cast<unsigned long long>(skip));
  // Only the begin message is sent here; the data follow in later bursts from Serve's loop.
  return out_.AudioBegin(announced, format.bitrateCode, format.sampleRate, format.formatByte,
                         format.GetSamplesPerFrame() * format.GetFramesPerGroup(), format.GetGroupBytes(),
                         segment.skim, false);
}

bool SimSession::Pong() {
  // A Pong that answers one of this server's pings is taken silently. Any other Pong during audio
  // is the client's stop.
  if (pingsOutstanding_ > 0) {
    --pingsOutstanding_;
    return true;
  }
  if (audio_.active) {
    SimLog("client %u: Pong stops the audio send", id_);
    return EndAudio("stopped by the client");
  }
  SimLog("client %u: Pong", id_);
  return true;
}

bool SimSession::UnnamedRequest(uint8_t id) {
  // Requests without fields are logged and otherwise ignored.
  SimLog("client %u: request %u (no fields) accepted", id_, unsigned(id));
  return true;
}

}  // namespace kestrune
