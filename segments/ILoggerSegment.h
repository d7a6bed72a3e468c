// One recording of an archive: its local start time, duration, skim flag and notes. Segments come
// from the server's archive index (CLoggerSegment) or from a local archive audio file
// (CFileSegment). Owned by the list that holds them; read on the main thread, or on the thread
// that built them before they are handed over.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/RelativeTime.h"

namespace kestrune {

class ILoggerSegment {
 public:
  virtual ~ILoggerSegment() = default;
  virtual RelativeTime GetStartTime() const = 0;
  virtual bool IsSkim() const = 0;
  // Position inside the archive audio file it was read from; -1 for a segment from the server.
  virtual int GetFileIndex() const = 0;
  virtual std::string GetNotes() const = 0;
  virtual uint32_t GetDuration() const = 0;  // milliseconds
};

}  // namespace kestrune
