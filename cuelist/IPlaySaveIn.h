// The events of the play/save machine: what the user asks for (Select, Play, SaveToFile,
// EmailFile, Stop), what the audio source reports (AudioSegmentStart, AudioSegmentEnd), what
// the list traversals answer (NextSegment, NextSegmentFinish) and the end of a mail
// (EmailComplete). Each returns false only when the machine is in no state it knows.
//
// Window thread only.
#pragma once

#include <string>

#include "segments/AudioSegmentInfo.h"
#include "segments/CLoggerSegmentEntry.h"

namespace kestrune {

// Which list a run belongs to.
enum PlaySaveKind : int {
  kPlaySaveSegmentList = 0,
  kPlaySaveCueList = 1,
  kPlaySavePanel = 2,
};

class IPlaySaveIn {
 public:
  virtual ~IPlaySaveIn() = default;

  // The user chose `entry` of list `kind`.
  virtual bool Select(const CLoggerSegmentEntry& entry, int kind) = 0;
  virtual bool Play(int kind) = 0;
  virtual bool SaveToFile(const std::string& path) = 0;
  virtual bool EmailFile() = 0;
  virtual bool EmailComplete() = 0;
  virtual bool Stop() = 0;
  // The requested audio is announced; its bytes wait until an action releases them.
  virtual bool AudioSegmentStart(const AudioSegmentInfo& info) = 0;
  virtual bool AudioSegmentEnd() = 0;
  // The traversal found the next entry to request.
  virtual bool NextSegment(const CLoggerSegmentEntry& entry) = 0;
  // The traversal found no further entry.
  virtual bool NextSegmentFinish() = 0;
};

}  // namespace kestrune
