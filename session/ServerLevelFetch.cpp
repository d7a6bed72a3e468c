/*
 * Fetches a segment's audio from a server one piece at a time over a connection of its own, and
 * turns each piece into level steps. ServerLevelFetch keeps the state shared under mutex_. The
 * caller Starts a Job, polls GetState, collects runs with TakeSteps and calls Continue after each
 * kPieceDone. The Conversation logs in, attaches to the archive and requests pieces, gathering
 * their bytes in PieceBytes and scanning them with ScanMp3Levels. It reports back through
 * Progress, Hand, PieceDone and Finish. Stop and the destructor tear it down and return to kIdle.
 */
#include "session/ServerLevelFetch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <utility>

#include "audio/IMp3Reader.h"
#include "audio/LevelScan.h"
#include "foundation/IWrite1.h"
#include "protocol/Client2Defaults.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/ConnectionTexts.h"
#include "protocol/HeadlessClientPump.h"
#include "protocol/KestruneRPCCli.h"
#include "segments/ILoggerSegment.h"
#include "segments/LevelEnvelope.h"
#include "segments/Mp3StreamFormat.h"

namespace kestrune {

namespace {

constexpr uint32_t kStopWaitMs = 500;
constexpr size_t kRunSteps = 50;
constexpr const char* kTooMuchAudio = "The server sent more audio than was asked for.";
constexpr const char* kNoAnswer = "The server did not answer.";
constexpr const char* kNoAudio = "The server's audio could not be decoded.";

// The bytes of one piece, written on the connection's thread and read on the message thread
// once the dispatcher has let go of the sink.
class PieceBytes final : public IWrite1 {
 public:
  explicit PieceBytes(std::function<void()> onWrite) : onWrite_(std::move(onWrite)) {}

  void Begin(size_t limit) {
    bytes_.clear();
    limit_ = limit;
    overflowed_.store(false);
  }
  bool Write(const void* data, uint32_t size) override {
    // A write that would pass the limit stores nothing and sets the flag; EndPiece turns the flag
    // into kTooMuchAudio.
    if (bytes_.size() + size > limit_) {
      overflowed_.store(true);
      return false;
    }
    const auto* b = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), b, b + size);
    // Each accepted write refreshes the owner's progress time, so a piece that is still arriving
    // does not time out.
    onWrite_();
    return true;
  }
  [[nodiscard]] bool Overflowed() const { return overflowed_.load(); }
  [[nodiscard]] const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::function<void()> onWrite_;
  std::vector<uint8_t> bytes_;
  size_t limit_ = 0;
  std::atomic<bool> overflowed_{false};
};

class MemoryBytes final : public IMp3Reader {
 public:
  // Only a reference is held, so the vector must outlive the reader; EndPiece scans the
  // conversation's own bytes_.
  explicit MemoryBytes(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t Read(void* buffer, uint32_t size) override {
    // Once every byte has been read, Read returns 0.
    const size_t n = std::min<size_t>(size, bytes_.size() - at_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<uint32_t>(n);
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

}  // namespace

// The log-in, the attach and the pieces, each request sent once the one before was answered.
class ServerLevelFetch::Conversation final : public Client2Defaults {
 public:
  Conversation(ServerLevelFetch& owner, Job job)
      : owner_(owner), job_(std::move(job)), client_(dispatcher_), pump_(*this), bytes_([this] { owner_.Progress(); }) {
    // The end is capped at the duration, and the start is capped at the end and rounded down to a
    // step boundary. A start past the end gives low_ == high_, so the first request finishes at
    // once as kDone.
    const uint32_t end = std::min(job_.toMs, job_.durationMs);
    const uint32_t from = std::min(job_.fromMs, end) / LevelEnvelope::kStepMs * LevelEnvelope::kStepMs;
    low_ = from;
    high_ = end;
  }
  ~Conversation() override { Stop(); }

  void Start() {
    // The pump must run before connecting; a failure in either step finishes as kFailed with
    // kNotStarted.
    if (!pump_.Start(dispatcher_)) return owner_.Finish(State::kFailed, connectiontext::kNotStarted);
    if (!client_.Connect(job_.server.c_str(), KestruneRPCCli::kDefaultPort)) {
      owner_.Finish(State::kFailed, connectiontext::kNotStarted);
    }
  }

  void Stop() {
    client_.RequestStartAudio();
    (void)client_.StopAndWait(kStopWaitMs);
    // The sink is detached only after the client has been stopped, and the pump is stopped last.
    dispatcher_.SetAudioSink(nullptr);
    pump_.Stop();
  }

  bool OnConnect() override { return Sent(client_.GetEncoder().Connect(job_.user.c_str(), job_.digest.c_str())); }
  bool ConnectResult(uint32_t code, const char* message) override {
    // A nonzero code fails with the server's reply text, reading a null message as empty.
    if (code != 0) return Fail(connectiontext::Reply(code, message != nullptr ? message : ""));
    return Sent(client_.GetEncoder().AttachToArchive(job_.archive.c_str()));
  }
  bool AttachToArchiveResult(uint32_t code, const char* message) override {
    if (code != 0) return Fail(connectiontext::Reply(code, message != nullptr ? message : ""));
    // RequestPiece changes the piece state that NextPiece also changes from the window thread.
    std::lock_guard lock(pieceMutex_);
    return RequestPiece();
  }
  // Window thread, while the message thread waits for it (kPieceDone).
  void NextPiece() {
    std::lock_guard lock(pieceMutex_);
    (void)RequestPiece();
  }
  bool AudioBegin(int64_t, uint32_t bitrateCode, uint32_t sampleRate, uint8_t formatByte, uint32_t, uint32_t, bool,
                  bool) override {
    std::lock_guard lock(pieceMutex_);
    // Audio that arrives while no piece is requested is ignored.
    if (!requested_) return true;
    format_ = Mp3StreamFormat{static_cast<uint16_t>(bitrateCode), static_cast<uint16_t>(sampleRate), formatByte};
    // The piece's whole frame groups, a padding byte per frame, and room to spare.
    bytes_.Begin(format_.GetBytesForMs(requestLengthMs_, true) * 2 + (64u << 10));
    // The sink is set before audio is started, so the first bytes already land in bytes_.
    dispatcher_.SetAudioSink(&bytes_);
    client_.RequestStartAudio();
    owner_.Progress();
    return true;
  }
  bool AudioEnd() override {
    std::lock_guard lock(pieceMutex_);
    return requested_ ? EndPiece() : true;
  }
  bool AudioError(uint32_t code, const char* message) override {
    std::lock_guard lock(pieceMutex_);
    if (!requested_) return true;
    // An error with code 0 ends the piece normally.
    if (code == 0) return EndPiece();
    // The sink is detached before failing, so no further bytes are written.
    dispatcher_.SetAudioSink(nullptr);
    return Fail(connectiontext::Reply(code, message != nullptr ? message : ""));
  }
  bool ArchiveIndexNewItem(ILoggerSegment* segment) override {
    // Index items are not used here; taking ownership deletes each one.
    std::unique_ptr<ILoggerSegment> owned(segment);
    return true;
  }
  bool ArchiveIndexItem(ILoggerSegment* segment) override {
    std::unique_ptr<ILoggerSegment> owned(segment);
    return true;
  }
  // Finish keeps only the first end, so any of these after an earlier failure changes nothing.
  bool OnConnectFailed() override { return Fail(connectiontext::kConnectFailed); }
  bool OnConnectionLost() override { return Fail(connectiontext::kLost); }
  bool OnConnectionRefused() override { return Fail(connectiontext::kRefused); }

 private:
  // The next piece: forward from the low end, or back from the high end. pieceMutex_ held.
  bool RequestPiece() {
    // Once low_ meets high_, every piece has been fetched.
    if (low_ >= high_) {
      owner_.Finish(State::kDone);
      return true;
    }
    if (job_.forward) {
      pieceFrom_ = low_;
      pieceTo_ = std::min<uint32_t>(high_, low_ + std::min<uint32_t>(kPieceMs, high_ - low_));
    } else {
      pieceTo_ = high_;
      pieceFrom_ = high_ - std::min<uint32_t>(kPieceMs, high_ - low_);
      // Rounding down keeps piece edges on step boundaries and stays at or above low_, since low_
      // is itself a step boundary.
      pieceFrom_ = pieceFrom_ / LevelEnvelope::kStepMs * LevelEnvelope::kStepMs;
    }
    // A little more on either side, so the piece's first and last steps sound as inside the
    // segment.
    requestFromMs_ = pieceFrom_ > kLevelPreRollMs ? pieceFrom_ - kLevelPreRollMs : 0;
    requestLengthMs_ = pieceTo_ - requestFromMs_ + kLevelPreRollMs;
    // Set before sending, so AudioBegin accepts the answer.
    requested_ = true;
    return Sent(client_.GetEncoder().AudioRequest(job_.segmentTicks, requestFromMs_, requestLengthMs_));
  }

  bool EndPiece() {
    requested_ = false;
    // The sink goes first, so no bytes land in bytes_ while it is being scanned.
    dispatcher_.SetAudioSink(nullptr);
    if (bytes_.Overflowed()) return Fail(kTooMuchAudio);
    // Runs go to Hand, which keeps them only while the fetch is kRunning.
    LevelStepRuns runs(job_.id, kRunSteps, [this](LevelSteps&& steps) { owner_.Hand(std::move(steps)); });
    const uint32_t endMs = std::min(pieceTo_, LevelEnvelope::kMaxDurationMs);
    StepLevelMeter meter(pieceFrom_, endMs, LevelEnvelope::kStepMs, false,
                         [&runs](const StepLevel& level) { runs.Add(level); });
    MemoryBytes reader(bytes_.Bytes());
    // The scan starts at the requested start (the pre-roll included), while the meter counts only
    // steps from pieceFrom_ to endMs.
    const LevelScanEnd end = ScanMp3Levels(reader, format_, StretchStartUs(format_, requestFromMs_), meter);
    // The segment's last, short step counts once the piece has reached it.
    meter.End(end == LevelScanEnd::kEndOfBytes && pieceTo_ >= job_.durationMs);
    // Steps measured so far are handed over before a decode failure is reported.
    runs.Flush();
    if (end == LevelScanEnd::kNothing) return Fail(kNoAudio);
    if (job_.forward) {
      low_ = pieceTo_;
    } else {
      high_ = pieceFrom_;
    }
    if (low_ >= high_) {
      owner_.Finish(State::kDone);
    } else {
      // The next piece waits until the caller calls Continue.
      owner_.PieceDone();
    }
    return true;
  }

  bool Sent(bool ok) {
    // A send that failed is treated as a lost connection; one that succeeded counts as progress.
    if (!ok) return Fail(connectiontext::kLost);
    owner_.Progress();
    return true;
  }
  bool Fail(std::string reason) {
    // Every handler returns true; a failure travels through Finish, not through the return value.
    owner_.Finish(State::kFailed, std::move(reason));
    return true;
  }

  ServerLevelFetch& owner_;
  const Job job_;
  ClientDispatcher dispatcher_;
  KestruneRPCCli client_;
  HeadlessClientPump pump_;
  PieceBytes bytes_;
  // The pieces: on the message thread, and on the window thread while the other waits.
  std::mutex pieceMutex_;
  Mp3StreamFormat format_;
  uint32_t low_ = 0;
  uint32_t high_ = 0;
  uint32_t pieceFrom_ = 0;
  uint32_t pieceTo_ = 0;
  uint32_t requestFromMs_ = 0;
  uint32_t requestLengthMs_ = 0;
  bool requested_ = false;
};

ServerLevelFetch::ServerLevelFetch() = default;

ServerLevelFetch::~ServerLevelFetch() { Stop(); }

void ServerLevelFetch::Start(Job job) {
  // Any earlier fetch is stopped first, so only one conversation exists at a time.
  Stop();
  {
    // The state is reset before the conversation exists, so its first callbacks find kRunning.
    std::lock_guard lock(mutex_);
    state_ = State::kRunning;
    failure_.clear();
    done_.clear();
    progress_ = std::chrono::steady_clock::now();
  }
  conversation_ = std::make_unique<Conversation>(*this, std::move(job));
  // Start may Finish at once, so the state can already be kFailed when this returns.
  conversation_->Start();
}

void ServerLevelFetch::Stop() {
  if (conversation_) {
    // The conversation is stopped and destroyed before the state is set; steps not yet taken are
    // dropped.
    conversation_->Stop();
    conversation_.reset();
  }
  std::lock_guard lock(mutex_);
  state_ = State::kIdle;
  done_.clear();
}

void ServerLevelFetch::Continue() {
  {
    std::lock_guard lock(mutex_);
    // Continue does nothing unless a piece has finished.
    if (state_ != State::kPieceDone || !conversation_) return;
    // The state must be kRunning again before NextPiece, since PieceDone, Hand and Finish act only
    // while running.
    state_ = State::kRunning;
    progress_ = std::chrono::steady_clock::now();
  }
  conversation_->NextPiece();
}

std::vector<LevelSteps> ServerLevelFetch::TakeSteps() {
  std::lock_guard lock(mutex_);
  // done_ is left empty, so each run is taken once.
  return std::exchange(done_, {});
}

ServerLevelFetch::State ServerLevelFetch::GetState() {
  std::lock_guard lock(mutex_);
  // The timeout is checked only here, and only while running, so a fetch waiting in kPieceDone
  // never times out.
  if (state_ == State::kRunning &&
      std::chrono::steady_clock::now() - progress_ > std::chrono::milliseconds(kNoAnswerMs)) {
    state_ = State::kFailed;
    failure_ = kNoAnswer;
  }
  return state_;
}

std::string ServerLevelFetch::Failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

void ServerLevelFetch::Progress() {
  std::lock_guard lock(mutex_);
  progress_ = std::chrono::steady_clock::now();
}

void ServerLevelFetch::PieceDone() {
  std::lock_guard lock(mutex_);
  // A piece finishing after a failure or Stop changes nothing.
  if (state_ == State::kRunning) state_ = State::kPieceDone;
}

void ServerLevelFetch::Hand(LevelSteps&& steps) {
  std::lock_guard lock(mutex_);
  // Steps from a fetch that is no longer running are dropped.
  if (state_ == State::kRunning) done_.push_back(std::move(steps));
}

void ServerLevelFetch::Finish(State state, std::string failure) {
  std::lock_guard lock(mutex_);
  // Only the first end counts: a lost connection after a refusal says nothing new.
  if (state_ != State::kRunning) return;
  state_ = state;
  failure_ = std::move(failure);
}

}  // namespace kestrune
