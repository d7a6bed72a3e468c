
namespace kestrune {

// What the cue list asks of the session (the document and the main window's commands).
//
// Window thread only.
#pragma once

class CLoggerSegmentEntry;

class ICueListOwner {
 public:
  virtual ~ICueListOwner() = default;

  // The selection settled on `entry` (null: nothing selected): the session's SelectCueEntry,
  // which the play/save machine hears as Select (or Stop).
  virtual void SelectCueEntry(const CLoggerSegmentEntry* entry) = 0;
  // Play the cue selection (after SelectCueEntry of the selected entry).
  virtual void PlayCueSelection() = 0;
  // The list's contents changed: the session's modified flag follows whether it holds entries.
  virtual void OnCueListChanged(bool hasEntries) = 0;
  // `entry` is about to be deleted: whatever refers to it lets go (the session's cue
  // selection).
  virtual void OnCueEntryRemoved(const CLoggerSegmentEntry& entry) = 0;
  // The traversal of a play, save or mail has moved to `entry`'s line: it is the session's cue
  // selection from now on (the machine has the entry already). With `show`, the segment list
  // and the player panel show its parent (or the entry itself) with the entry as
  // sub-selection.
  virtual void CueEntryReached(const CLoggerSegmentEntry& entry, bool show) = 0;
  // A command for the main window: Stop (32771), Show cue selection (32799), Save Cue List
  // Audio As (57604), Email Cue List Audio (32809).
  virtual void SendMainCommand(int id) = 0;
};

}  // namespace kestrune
