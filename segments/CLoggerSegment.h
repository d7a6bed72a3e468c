// A segment reported by the server's archive index. It has no notes and no file index.
// A plain value; built on the connection thread and handed to the main thread with ownership.
#pragma once

#include <cstdint>

#include "segments/ILoggerSegment.h"

namespace kestrune {

class CLoggerSegment : public ILoggerSegment {
 public:
  // `startTicks` is the index item's start time in ticks; a start the time value refuses leaves
  // the time value's default.
  CLoggerSegment(int64_t startTicks, uint32_t durationMs, bool skim);
  CLoggerSegment(const RelativeTime& start, uint32_t durationMs, bool skim);

  RelativeTime GetStartTime() const override { return start_; }
  bool IsSkim() const override { return skim_; }
  int GetFileIndex() const override { return -1; }
  std::string GetNotes() const override { return {}; }
  uint32_t GetDuration() const override { return duration_; }

 private:
  uint32_t duration_;
  bool skim_;
  RelativeTime start_;
};

}  // namespace kestrune
