// The cue list: the user's collection of audio stretches (segment entries cut from the
// archive's segments), in an order the user controls, each with notes. Playing, saving and
// mailing the cue list work through it line by line. This is the list without its window: the
// window (ICueListView) shows the lines and hands the user's selection and edits back here.
//
// The list owns its entries. An entry's address stays the same while it is in the list, also
// across Move up and Move down.
//
// Selection: at most one line. Every change of the selection (by the user, SelectIndex or a
// traversal) restarts a 50 ms one-shot timer; when it fires the session hears the settled
// selection once (ICueListOwner::SelectCueEntry), so a burst of changes gives one call. The
// entry the session was handed last is not handed again: a line moved, re-selected within the
// delay, or reached by a traversal (which hands it to the machine itself) starts nothing anew.
//
// Show-on-add: the option "ShowCueListOnAdd" of the section "Options" (read when the list is
// made, default 1, and written straight back): 0 never shows the window on Add, 1 on the first
// Add only, 2 or more on every Add while it is hidden.
//
// Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "segments/CLoggerSegmentEntry.h"

namespace kestrune {

class ICueListOwner;
class ICueListView;
struct CueListChange;
class IMessageBoxes;
class IOneShotTimer;
class IPlaySaveIn;
class ISettings;

inline constexpr const char* kShowCueListOnAddKey = "ShowCueListOnAdd";
inline constexpr int kDefaultShowCueListOnAdd = 1;
// The box of a traversal or an attachment name when there is no cue list.
inline constexpr std::string_view kNoCueListText = "Unable to get cue list!";

class CueListModel {
 public:
  static constexpr uint32_t kSelectionDelayMs = 50;

  // Commands of the window's toolbar and keys.
  enum Command : int {
    kCmdPlay = 32787,
    kCmdPlayKey = 32802,  // the Space key
    kCmdStop = 32796,
    kCmdShowSelection = 32798,
    kCmdMoveUp = 32795,
    kCmdMoveDown = 32794,
    kCmdEditNotes = 32803,
    kCmdRemove = 32793,
    kCmdSave = 32813,
    kCmdSend = 1041,
    kCmdHide = 32775,
  };
  // The main window's commands the list sends.
  enum MainCommand : int {
    kMainStop = 32771,
    kMainShowCueSelection = 32799,
    kMainSaveCueListAudio = 57604,
    kMainEmailCueListAudio = 32809,
  };

  // `owner`, `timer` and `settings` outlive the list.
  CueListModel(ICueListOwner& owner, IOneShotTimer& timer, ISettings& settings);
  ~CueListModel();
  CueListModel(const CueListModel&) = delete;
  CueListModel& operator=(const CueListModel&) = delete;

  // The window (null: none; the list then never shows anything).
  void SetView(ICueListView* view) { view_ = view; }

  // Appends a line for `entry`, shows the window as the show-on-add option says, and tells
  // the owner the list changed.
  void Add(CLoggerSegmentEntry entry);
  // Removes the selected line (nothing when none) and deletes its entry; the line at the same
  // place, or else the new last line, is selected. Tells the owner.
  void Remove();
  // Moves the selected line one up or down, keeping it selected; nothing at the top (up) or
  // the bottom (down).
  void MoveUp();
  void MoveDown();

  size_t GetCount() const { return lines_.size(); }
  bool IsEmpty() const { return lines_.empty(); }
  // The entry of line i; null when i is outside 0..count-1.
  const CLoggerSegmentEntry* GetEntry(int index) const;
  // Every entry, in list order.
  std::vector<const CLoggerSegmentEntry*> GetEntries() const;

  int GetSelectedIndex() const { return selected_; }
  const CLoggerSegmentEntry* GetSelectedEntry() const { return GetEntry(selected_); }
  // Selects line i (-1, or an index outside the list: nothing) and scrolls it into view.
  void SelectIndex(int index);
  // The user changed the selection in the window.
  void OnUserSelection(int index);
  // The selection timer fired.
  void OnSelectionTimer();

  // Notes: the editor opens on the selected line; ending it sets that entry's notes (an empty
  // text gives empty notes). The editing flag is set in between.
  void BeginEditNotes();
  void EndEditNotes(std::string text);
  void CancelEditNotes();
  bool IsEditing() const { return editing_; }

  // View hints of the session: 1 playing, 2 idle, 3 everything cleared (the lines go).
  void OnViewHint(int hint);
  bool IsPlaying() const { return playing_; }

  // The window's commands. Play, Show selection, Move up and down, Edit notes and Remove act
  // on the selected line and need one (Play also an idle list, Stop a playing one); Save and
  // Send need lines; the Space key and Hide are always enabled.
  bool IsCommandEnabled(int id) const;
  // Runs command `id`; false when it is disabled or not the list's.
  bool OnCommand(int id);
  // Play: the selected entry goes to the session, then the session plays the cue selection.
  void Play();

  // Traversals of a play, save or mail through the list. First: line 0 is selected and the
  // machine gets NextSegment(its entry), or NextSegmentFinish for an empty list. Next: the line
  // after the selected one, shown in the segment list and the player panel, then NextSegment;
  // NextSegmentFinish when nothing is selected or the last line is.
  void FirstCueEntry(IPlaySaveIn& machine);
  void NextCueEntry(IPlaySaveIn& machine);

 private:
  void Change(const CueListChange& change, bool before);
  void SetSelection(int index);
  void Reach(int index, bool show);
  void MoveSelected(int step);
  void Clear();

  ICueListOwner& owner_;
  IOneShotTimer& timer_;
  ICueListView* view_ = nullptr;
  std::vector<std::unique_ptr<CLoggerSegmentEntry>> lines_;
  int selected_ = -1;
  // The entry the owner was handed last (null: none, or nothing selected).
  const CLoggerSegmentEntry* handed_ = nullptr;
  const CLoggerSegmentEntry* editingEntry_ = nullptr;
  bool editing_ = false;
  bool playing_ = false;
  bool shownOnAdd_ = false;
  int showOnAdd_ = kDefaultShowCueListOnAdd;
};

// The traversals for a session whose cue list may not exist (null): then the box
// kNoCueListText; the next-entry traversal also gives the machine NextSegmentFinish.
void RunFirstCueEntry(CueListModel* list, IPlaySaveIn& machine, IMessageBoxes& boxes);
void RunNextCueEntry(CueListModel* list, IPlaySaveIn& machine, IMessageBoxes& boxes);

}  // namespace kestrune
