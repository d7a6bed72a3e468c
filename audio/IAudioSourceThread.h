// Where the document gets index and audio from: the logger server or a local archive audio
// file, behind one set of operations. Answers come back as the server protocol's callbacks
// (index begin/items/end, audio begin/data/end/error) through the process-wide dispatcher.
// All operations are called on the window thread; request operations return false when the
// request could not be sent or queued.
#pragma once

#include <cstdint>
#include <string>

#include "segments/CLoggerSegmentEntry.h"

namespace kestrune {

class IAudioSourceThread {
 public:
  // `text` is the server address or the file path.
  virtual bool Open(const std::string& text) = 0;
  virtual void Close() = 0;
  virtual bool Login(const std::string& user, const std::string& digest) = 0;
  virtual bool RequestArchiveList() = 0;
  // `from` and `to` are calendar seconds; the three further numbers are ignored by sources.
  virtual bool RequestIndex(int64_t from, int64_t to, int32_t a, int32_t b, int32_t c) = 0;
  virtual bool RequestAudio(const CLoggerSegmentEntry& entry) = 0;
  // Lets an announced audio send start.
  virtual void ReleaseAudio() = 0;
  // Cancels the current or next audio send.
  virtual bool StopAudio() = 0;
  virtual bool IsRemote() = 0;
  // Destroys the source (the document calls StopAudio and Close first).
  virtual void Release() = 0;
  virtual bool AttachToArchive(const std::string& name) = 0;

 protected:
  ~IAudioSourceThread() = default;
};

}  // namespace kestrune
