/*
 * Keeps the cue list's entries as owned pointers in list order and brackets each structural change
 * with a before and an after notice to the window. Selection changes go through SetSelection,
 * which restarts the one-shot timer; OnSelectionTimer then hands the settled entry to the owner
 * unless handed_ already holds it. Commands pass IsCommandEnabled before they run, and the
 * traversals select a line through Reach and give the machine one entry at a time.
 */
#include "cuelist/CueListModel.h"

#include <utility>

#include "cuelist/ICueListOwner.h"
#include "cuelist/ICueListView.h"
#include "cuelist/IMessageBoxes.h"
#include "cuelist/IOneShotTimer.h"
#include "cuelist/IPlaySaveIn.h"
#include "foundation/ISettings.h"

namespace kestrune {

namespace {

constexpr const char* kOptionsSection = "Options";

}  // namespace

CueListModel::CueListModel(ICueListOwner& owner, IOneShotTimer& timer, ISettings& settings)
    : owner_(owner), timer_(timer) {
  // Read at construction only, so later changes to the profile do not reach this list.
  showOnAdd_ = settings.GetInt(kOptionsSection, kShowCueListOnAddKey, kDefaultShowCueListOnAdd);
  // Written back so that the option can be found and changed in the profile.
  (void)settings.WriteInt(kOptionsSection, kShowCueListOnAddKey, showOnAdd_);
}

// Stops the timer, so a pending selection callback, which captures this, does not fire on a
// destroyed list.
CueListModel::~CueListModel() { timer_.Stop(); }

void CueListModel::Change(const CueListChange& change, bool before) {
  if (view_ == nullptr) return;
  if (before) {
    view_->BeforeChange(change);
  } else {
    view_->AfterChange(change);
  }
}

const CLoggerSegmentEntry* CueListModel::GetEntry(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= lines_.size()) return nullptr;
  return lines_[static_cast<size_t>(index)].get();
}

std::vector<const CLoggerSegmentEntry*> CueListModel::GetEntries() const {
  std::vector<const CLoggerSegmentEntry*> entries;
  entries.reserve(lines_.size());
  for (const auto& line : lines_) entries.push_back(line.get());
  return entries;
}

void CueListModel::Add(CLoggerSegmentEntry entry) {
  // The new line's index is the current count, taken before the push.
  const CueListChange insert{CueListChange::kInsert, static_cast<int>(lines_.size())};
  Change(insert, true);
  lines_.push_back(std::make_unique<CLoggerSegmentEntry>(std::move(entry)));
  Change(insert, false);
  // Example: with option 1 the window is shown on the first Add that finds it hidden and never
  // again, since shownOnAdd_ stays set; with option 2 it is shown on every Add while it is hidden.
  if (view_ != nullptr && showOnAdd_ != 0 && !view_->IsShown() && (showOnAdd_ >= 2 || !shownOnAdd_)) {
    shownOnAdd_ = true;
    view_->Show();
  }
  owner_.OnCueListChanged(true);
}

void CueListModel::SetSelection(int index) {
  // An out-of-range index clears the selection rather than failing; an unchanged selection neither
  // notifies the view nor restarts the timer.
  if (index < -1 || index >= static_cast<int>(lines_.size())) index = -1;
  if (index == selected_) return;
  selected_ = index;
  Change({CueListChange::kSelection, index}, false);
  timer_.Start(kSelectionDelayMs, [this] { OnSelectionTimer(); });
}

void CueListModel::SelectIndex(int index) {
  if (index < 0 || index >= static_cast<int>(lines_.size())) return;
  SetSelection(index);
}

void CueListModel::OnUserSelection(int index) { SetSelection(index); }

void CueListModel::OnSelectionTimer() {
  timer_.Stop();
  const CLoggerSegmentEntry* entry = GetSelectedEntry();
  // A null entry is always passed on, so the owner hears that the selection was cleared; only a
  // repeated non-null entry is skipped.
  if (entry != nullptr && entry == handed_) return;
  handed_ = entry;
  owner_.SelectCueEntry(entry);
}

void CueListModel::Remove() {
  if (selected_ < 0) return;
  const int index = selected_;
  // An editor open on the removed line is cancelled first, so editingEntry_ never points at a
  // deleted entry.
  if (editing_ && editingEntry_ == lines_[static_cast<size_t>(index)].get()) CancelEditNotes();
  // The entry is moved out before the erase so that OnCueEntryRemoved can still be given it; it is
  // deleted only afterwards.
  std::unique_ptr<CLoggerSegmentEntry> removed = std::move(lines_[static_cast<size_t>(index)]);
  const CueListChange remove{CueListChange::kRemove, index};
  Change(remove, true);
  lines_.erase(lines_.begin() + index);
  // The removed line was the selected one: no line is selected until the next is chosen.
  selected_ = -1;
  Change(remove, false);
  if (handed_ == removed.get()) handed_ = nullptr;
  owner_.OnCueEntryRemoved(*removed);
  removed.reset();
  const int count = static_cast<int>(lines_.size());
  // The selection went away with the line: the timer hears of that even when nothing is left
  // to select.
  if (count == 0) {
    Change({CueListChange::kSelection, -1}, false);
    timer_.Start(kSelectionDelayMs, [this] { OnSelectionTimer(); });
  } else {
    SetSelection(index < count ? index : count - 1);
  }
  owner_.OnCueListChanged(count > 0);
}

void CueListModel::MoveSelected(int step) {
  if (selected_ < 0) return;
  const int to = selected_ + step;
  if (to < 0 || to >= static_cast<int>(lines_.size())) return;
  const CueListChange move{CueListChange::kMove, selected_, to};
  Change(move, true);
  // Swapping the owning pointers keeps each entry at its address, which handed_ and editingEntry_
  // rely on.
  std::swap(lines_[static_cast<size_t>(selected_)], lines_[static_cast<size_t>(to)]);
  Change(move, false);
  SetSelection(to);
}

void CueListModel::MoveUp() { MoveSelected(-1); }

void CueListModel::MoveDown() { MoveSelected(1); }

void CueListModel::BeginEditNotes() {
  if (selected_ < 0) return;
  editing_ = true;
  editingEntry_ = lines_[static_cast<size_t>(selected_)].get();
  if (view_ != nullptr) view_->BeginEditNotes(selected_);
}

void CueListModel::EndEditNotes(std::string text) {
  if (!editing_) return;
  editing_ = false;
  // The edited entry is found by address, since its line may have moved while the editor was open;
  // if no line holds it, the text is dropped.
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].get() != editingEntry_) continue;
    lines_[i]->SetNotes(std::move(text));
    Change({CueListChange::kNotes, static_cast<int>(i)}, false);
    break;
  }
  editingEntry_ = nullptr;
}

void CueListModel::CancelEditNotes() {
  editing_ = false;
  editingEntry_ = nullptr;
}

void CueListModel::Clear() {
  // The timer is stopped and handed_ is cleared, so no selection from before the reset reaches the
  // owner.
  timer_.Stop();
  CancelEditNotes();
  Change({CueListChange::kReset}, true);
  lines_.clear();
  selected_ = -1;
  handed_ = nullptr;
  Change({CueListChange::kReset}, false);
}

void CueListModel::OnViewHint(int hint) {
  switch (hint) {
    case 1: playing_ = true; break;
    case 2: playing_ = false; break;
    case 3: Clear(); break;
    default: break;
  }
}

bool CueListModel::IsCommandEnabled(int id) const {
  switch (id) {
    case kCmdPlay: return selected_ >= 0 && !playing_;
    case kCmdPlayKey:
    case kCmdHide: return true;
    case kCmdStop: return playing_;
    // The commands on one line need it selected; the list-wide ones need lines.
    case kCmdShowSelection:
    case kCmdMoveUp:
    case kCmdMoveDown:
    case kCmdEditNotes:
    case kCmdRemove: return selected_ >= 0;
    case kCmdSave:
    case kCmdSend: return !lines_.empty();
    default: return false;
  }
}

bool CueListModel::OnCommand(int id) {
  // Every command passes the enable check first, so a disabled button or key does nothing and
  // reports false.
  if (!IsCommandEnabled(id)) return false;
  switch (id) {
    case kCmdPlay:
    case kCmdPlayKey: Play(); break;
    case kCmdStop: owner_.SendMainCommand(kMainStop); break;
    case kCmdShowSelection: owner_.SendMainCommand(kMainShowCueSelection); break;
    case kCmdMoveUp: MoveUp(); break;
    case kCmdMoveDown: MoveDown(); break;
    case kCmdEditNotes: BeginEditNotes(); break;
    case kCmdRemove: Remove(); break;
    case kCmdSave: owner_.SendMainCommand(kMainSaveCueListAudio); break;
    case kCmdSend: owner_.SendMainCommand(kMainEmailCueListAudio); break;
    case kCmdHide:
      if (view_ != nullptr) view_->Hide();
      break;
    default: return false;
  }
  return true;
}

void CueListModel::Play() {
  const CLoggerSegmentEntry* entry = GetSelectedEntry();
  if (entry == nullptr) return;
  // Set before the owner call so that the selection timer does not hand the same entry over again.
  handed_ = entry;
  owner_.SelectCueEntry(entry);
  owner_.PlayCueSelection();
}

void CueListModel::Reach(int index, bool show) {
  // index is inside the list here: both callers check that before calling Reach.
  SetSelection(index);
  const CLoggerSegmentEntry& entry = *lines_[static_cast<size_t>(index)];
  // The machine gets the entry from the traversal: the selection timer must not hand it over
  // a second time (a Select while playing would start it again).
  handed_ = &entry;
  owner_.CueEntryReached(entry, show);
}

void CueListModel::FirstCueEntry(IPlaySaveIn& machine) {
  if (lines_.empty()) {
    (void)machine.NextSegmentFinish();
    return;
  }
  Reach(0, false);
  (void)machine.NextSegment(*lines_.front());
}

void CueListModel::NextCueEntry(IPlaySaveIn& machine) {
  const int next = selected_ + 1;
  // selected_ is the traversal's position, so a selection change between steps moves the place
  // where the next step starts.
  if (selected_ < 0 || next >= static_cast<int>(lines_.size())) {
    (void)machine.NextSegmentFinish();
    return;
  }
  Reach(next, true);
  (void)machine.NextSegment(*lines_[static_cast<size_t>(next)]);
}

void RunFirstCueEntry(CueListModel* list, IPlaySaveIn& machine, IMessageBoxes& boxes) {
  if (list == nullptr) {
    boxes.ShowBox(kNoCueListText, {});
    return;
  }
  list->FirstCueEntry(machine);
}

void RunNextCueEntry(CueListModel* list, IPlaySaveIn& machine, IMessageBoxes& boxes) {
  if (list == nullptr) {
    boxes.ShowBox(kNoCueListText, {});
    (void)machine.NextSegmentFinish();
    return;
  }
  list->NextCueEntry(machine);
}

}  // namespace kestrune
