// The actions of the play/save machine, carried out by the session document: the machine
// decides, the document talks to the source, the player, the file writer, the mail worker and
// the windows. An action returns false when it could not be carried out; the machine reports
// that (PlaySave::OnError) and makes its transition all the same.
//
// Window thread only; an action may run the window thread's loop (a message box).
#pragma once

#include <string>

#include "segments/AudioSegmentInfo.h"
#include "segments/CLoggerSegmentEntry.h"

namespace kestrune {

class IPlaySaveOut {
 public:
  virtual ~IPlaySaveOut() = default;

  virtual bool NotifyIdle() = 0;
  virtual bool NotifyPlay() = 0;
  // The audio of the run goes to the file writer at `path` from now on.
  virtual bool NotifySave(const std::string& path) = 0;
  virtual bool NotifyEmail() = 0;
  virtual bool RequestAudioStart(const CLoggerSegmentEntry& entry) = 0;
  virtual bool RequestAudioStop() = 0;
  // Starts the traversal of the cue list from its first line (answered later with NextSegment
  // or NextSegmentFinish).
  virtual bool RequestFirstCueEntry() = 0;
  // Starts the traversal to the next entry of list `kind` (answered later as above).
  virtual bool RequestNext(int kind) = 0;
  virtual bool UpdateEntry(const CLoggerSegmentEntry& entry, int kind) = 0;
  virtual bool PlayerStart() = 0;
  // Ends playback at once, discarding what is not yet heard.
  virtual bool PlayerStop() = 0;
  // Lets the announced audio flow to the player.
  virtual bool SendAudioToTarget() = 0;
  // Starts a segment of the file for `entry` described by `info` and lets the audio flow into it.
  virtual bool OpenFileSegment(const CLoggerSegmentEntry& entry, const AudioSegmentInfo& info) = 0;
  // Finishes the file: every entry has been written.
  virtual bool CloseFile() = 0;
  // Mails the finished file.
  virtual bool RequestEmailFile() = 0;
  // A run that ended by itself: the player plays out what it holds (the last second is heard)
  // and then stops by itself.
  virtual bool PlayerFinish() = 0;
  // A save or mail cut short by Stop: the audio stops reaching the writer, the file is finished
  // with an index of what was written so far, and a mail in flight is abandoned. The cue list
  // counts as not saved.
  virtual bool AbortFile() = 0;
};

}  // namespace kestrune
