// Fetches a server segment's audio ahead of what was played, on a connection of its own, and
// measures its levels (LevelScan) for Next / Previous sound. The player's own connection carries
// one audio stream at a time, and a second request on it would replace the stream being played;
// this one logs in and attaches to the archive itself, then asks for the segment in pieces of
// kPieceMs, so that a long silent stretch is never held whole. Each piece is measured as soon as
// it has arrived and its steps are handed over (TakeSteps); the next one is asked for only when
// the window thread, having looked at them, says so (Continue).
//
// Failures (a refused log-in, attach or audio request, a lost connection, a server that sends
// more than was asked for, one that stops answering for kNoAnswerMs) end the fetch with the
// reason; GetState tells.
//
// Threads: Start, Stop, TakeSteps, GetState and Failure on the window thread; the conversation
// runs on a message thread of its own, the bytes arrive on the connection's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/LevelSteps.h"

namespace kestrune {

class ServerLevelFetch {
 public:
  static constexpr uint32_t kPieceMs = 30000;
  static constexpr uint32_t kNoAnswerMs = 20000;

  struct Job {
    uint64_t id = 0;  // names the steps handed over
    std::string server;
    std::string user;
    std::string digest;  // the log-in digest the player logged in with
    std::string archive;
    int64_t segmentTicks = 0;  // the segment's start, as the index gave it
    uint32_t durationMs = 0;   // the segment's
    // The part of the segment to measure: pieces from `fromMs` on, or back from `toMs`.
    uint32_t fromMs = 0;
    uint32_t toMs = 0;
    bool forward = true;
  };
  // kPieceDone: a piece's steps are all handed over and the fetch waits for Continue.
  enum class State { kIdle, kRunning, kPieceDone, kDone, kFailed };

  ServerLevelFetch();
  ~ServerLevelFetch();
  ServerLevelFetch(const ServerLevelFetch&) = delete;
  ServerLevelFetch& operator=(const ServerLevelFetch&) = delete;

  // Ends any fetch under way and starts `job`.
  void Start(Job job);
  // Ends the fetch; what it measured and did not hand over yet is dropped.
  void Stop();
  // Asks for the next piece after kPieceDone; nothing otherwise.
  void Continue();
  [[nodiscard]] std::vector<LevelSteps> TakeSteps();
  [[nodiscard]] State GetState();
  // Why the fetch failed.
  [[nodiscard]] std::string Failure();

 private:
  class Conversation;
  friend class Conversation;

  void Progress();
  void Hand(LevelSteps&& steps);
  void Finish(State state, std::string failure = {});
  void PieceDone();

  std::unique_ptr<Conversation> conversation_;
  std::mutex mutex_;
  State state_ = State::kIdle;                      // guarded by mutex_
  std::string failure_;                             // guarded by mutex_
  std::vector<LevelSteps> done_;                    // guarded by mutex_
  std::chrono::steady_clock::time_point progress_;  // guarded by mutex_
};

}  // namespace kestrune
