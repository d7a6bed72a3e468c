/*
 * Keeps one Next/Previous sound search and runs it through FindNextSound or FindPreviousSound with
 * the detector's default gap. Begin and Retry both drop the kept request once the answer is final,
 * so only kWaiting leaves it for the next Retry.
 */
#include "session/SoundSeek.h"

#include "session/SoundNavigation.h"

namespace kestrune {

SoundSeek::Result SoundSeek::Begin(Request request) {
  request_ = std::move(request);
  const Result result = Look();
  if (result.state != State::kWaiting) request_.reset();
  return result;
}

std::optional<SoundSeek::Result> SoundSeek::Retry() {
  if (!request_) return std::nullopt;
  const Result result = Look();
  if (result.state != State::kWaiting) request_.reset();
  return result;
}

SoundSeek::Result SoundSeek::Look() const {
  const Request& r = *request_;
  // A request without an envelope gives kNone with startMs 0, and the search ends.
  if (r.envelope == nullptr) return {};
  const SoundSearch found =
      r.next ? FindNextSound(*r.envelope, r.offsetMs, r.lengthMs, r.caretMs, r.threshold, kDefaultSilenceMinGapMs)
             : FindPreviousSound(*r.envelope, r.offsetMs, r.lengthMs, r.caretMs, r.threshold, kDefaultSilenceMinGapMs);
  if (found.startMs) return {State::kFound, *found.startMs};
  return {found.unknownAhead ? State::kWaiting : State::kNone, 0};
}

}  // namespace kestrune
