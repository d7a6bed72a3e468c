// Next sound / Previous sound where the entry's level envelope is not known far enough yet: the
// search is kept and tried again each time the panel collects what was measured (a local file's
// worker measures off the window thread; a server entry fills in as it streams), until a stretch
// is found, the envelope is known to hold none, or the search is cancelled (a later search,
// another entry, closing).
//
// Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "segments/LevelEnvelope.h"

namespace kestrune {

class SoundSeek {
 public:
  struct Request {
    std::shared_ptr<const LevelEnvelope> envelope;
    uint32_t offsetMs = 0;  // the entry in the envelope's segment
    uint32_t lengthMs = 0;
    uint32_t caretMs = 0;  // in the entry
    uint16_t threshold = 0;
    bool next = true;
  };
  enum class State { kFound, kNone, kWaiting };
  struct Result {
    State state = State::kNone;
    uint32_t startMs = 0;  // kFound: where the stretch begins, in the entry
  };

  // Replaces any search kept; what is known now. kWaiting keeps the search.
  Result Begin(Request request);
  // Tries the kept search again; none when no search is kept. A result other than kWaiting ends
  // it.
  std::optional<Result> Retry();
  void Cancel() { request_.reset(); }
  [[nodiscard]] bool Waiting() const { return request_.has_value(); }

 private:
  [[nodiscard]] Result Look() const;

  std::optional<Request> request_;
};

}  // namespace kestrune
