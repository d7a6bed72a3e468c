// The cue list without its window: adding with the show-on-add option, removing, moving, notes,
// the selection delay, the view hints, the commands and the traversals for the machine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cuelist/CueListModel.h"
#include "cuelist/ICueListOwner.h"
#include "cuelist/ICueListView.h"
#include "cuelist/IOneShotTimer.h"
#include "foundation/MemorySettings.h"
#include "tests/cuelist/PlaySaveRecorder.h"

using namespace kestrune;

namespace {

using namespace playsavetest;

// Fired by the test: no waiting.
class ManualTimer : public IOneShotTimer {
 public:
  // Each Start replaces the stored callback, so during a burst of selections only the last one's
  // callback is left to fire.
  void Start(uint32_t ms, std::function<void()> fire) override {
    ++starts;
    lastMs = ms;
    fire_ = std::move(fire);
  }
  // Dropping the callback is what makes Pending false after the model cancels its delay.
  void Stop() override { fire_ = nullptr; }
  bool Pending() const { return static_cast<bool>(fire_); }
  // The callback is taken out and cleared before it runs, so a callback that calls Start again
  // keeps its new timer. Fire with nothing pending does nothing.
  void Fire() {
    auto fire = std::move(fire_);
    fire_ = nullptr;
    if (fire) fire();
  }

  int starts = 0;
  uint32_t lastMs = 0;

 private:
  std::function<void()> fire_;
};

// Entries are named by their notes; a null entry shows as "none", as in "SelectCueEntry(none)".
std::string Name(const CLoggerSegmentEntry* entry) { return entry ? entry->GetNotes() : "none"; }

// Appends each owner callback to the shared call list, so tests can compare whole sequences in
// order.
class RecordingOwner : public ICueListOwner {
 public:
  explicit RecordingOwner(Calls& calls) : calls_(calls) {}
  void SelectCueEntry(const CLoggerSegmentEntry* entry) override { calls_.push_back("SelectCueEntry(" + Name(entry) + ")"); }
  void PlayCueSelection() override { calls_.push_back("PlayCueSelection"); }
  void OnCueListChanged(bool hasEntries) override { calls_.push_back(hasEntries ? "Changed(1)" : "Changed(0)"); }
  void OnCueEntryRemoved(const CLoggerSegmentEntry& entry) override { calls_.push_back("Removed(" + Name(&entry) + ")"); }
  void CueEntryReached(const CLoggerSegmentEntry& entry, bool show) override {
    calls_.push_back("Reached(" + Name(&entry) + (show ? ",show)" : ")"));
  }
  void SendMainCommand(int id) override { calls_.push_back("Command(" + std::to_string(id) + ")"); }

 private:
  Calls& calls_;
};

// Keeps the visible state the model can change; changes gets a "before:" line and a plain line for
// each change.
class FakeView : public ICueListView {
 public:
  bool IsShown() const override { return shown; }
  void Show() override {
    shown = true;
    ++showCount;
  }
  void Hide() override { shown = false; }
  void BeforeChange(const CueListChange& change) override { changes.push_back("before:" + Text(change)); }
  void AfterChange(const CueListChange& change) override { changes.push_back(Text(change)); }
  void BeginEditNotes(int index) override { editing = index; }

  // The name table is indexed by the change kind, so its order has to follow the kind values; a
  // move also prints its target, for example "move 1->2".
  static std::string Text(const CueListChange& c) {
    static const char* kinds[] = {"insert", "remove", "move", "notes", "reset", "selection"};
    std::string text = std::string(kinds[c.kind]) + " " + std::to_string(c.index);
    if (c.kind == CueListChange::kMove) text += "->" + std::to_string(c.to);
    return text;
  }

  bool shown = false;
  int showCount = 0;
  // -1 means BeginEditNotes has not been called on the view.
  int editing = -1;
  std::vector<std::string> changes;
};

class CueListTest : public ::testing::Test {
 protected:
  // A list of `names` (owner calls and view changes cleared).
  // showOnAdd < 0 leaves the option unset.
  CueListModel& Make(std::vector<std::string> names = {}, int showOnAdd = -1) {
    // Only written when asked, so a negative value shows what the model does with the option
    // unset.
    if (showOnAdd >= 0) {
      EXPECT_TRUE(settings.WriteInt("Options", "ShowCueListOnAdd", showOnAdd));
    }
    // A fresh model for each Make, but the settings object lives for the whole test, so options
    // written earlier still apply.
    list = std::make_unique<CueListModel>(owner, timer, settings);
    // The view is attached before the adds, so their insert changes reach it; they are then
    // cleared with the owner calls.
    list->SetView(&view);
    for (const std::string& name : names) list->Add(entries.Make(name));
    calls.clear();
    view.changes.clear();
    return *list;
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> names;
    for (const CLoggerSegmentEntry* e : list->GetEntries()) names.push_back(e->GetNotes());
    return names;
  }

  // Declared before owner, which keeps a reference to it from construction.
  Calls calls;
  RecordingOwner owner{calls};
  ManualTimer timer;
  MemorySettings settings;
  FakeView view;
  Entries entries;
  // Declared last so it is destroyed first, while the owner, timer, settings and view it was given
  // still exist.
  std::unique_ptr<CueListModel> list;
};

// Option 0 never shows the window, 1 shows it on the first Add only, and 2 or more shows it on
// every Add.
TEST_F(CueListTest, AddShowsTheWindowAsTheOptionSays) {
  struct Case {
    int option;
    std::vector<bool> shownAfterEachAdd;  // the user hides the window after every Add
  };
  const Case cases[] = {
      {0, {false, false, false}},
      {1, {true, false, false}},  // the first Add only; hidden again, it stays hidden
      {2, {true, true, true}},
      {5, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("option " + std::to_string(c.option));
    // FakeView keeps its fields across cases, so each case starts from a hidden window with no
    // changes.
    view = FakeView();
    CueListModel& cue = Make({}, c.option);
    for (size_t i = 0; i < c.shownAfterEachAdd.size(); ++i) {
      cue.Add(entries.Make("E" + std::to_string(i)));
      EXPECT_EQ(view.shown, c.shownAfterEachAdd[i]) << "add " << i;
      view.Hide();
    }
    // Every Add tells the owner once that the list now has entries, whether or not the window
    // opened.
    EXPECT_EQ(calls, Calls(c.shownAfterEachAdd.size(), "Changed(1)"));
    EXPECT_EQ(cue.GetCount(), c.shownAfterEachAdd.size());
  }
}

TEST_F(CueListTest, OptionIsReadAndWrittenBack) {
  EXPECT_FALSE(settings.Contains("Options", "ShowCueListOnAdd"));
  Make();
  // With the option unset the model writes 1 back, which is the first-Add-only behaviour.
  EXPECT_EQ(settings.GetInt("Options", "ShowCueListOnAdd", -1), 1);
  // An Add while the window is shown changes nothing about it.
  view.shown = true;
  list->Add(entries.Make("A"));
  // The window was already shown, so Show is not called again, yet the view still sees the insert
  // at index 0.
  EXPECT_EQ(view.showCount, 0);
  EXPECT_EQ(view.changes, std::vector<std::string>({"before:insert 0", "insert 0"}));
}

TEST_F(CueListTest, AddKeepsItsOwnCopy) {
  Make();
  CLoggerSegmentEntry entry = entries.Make("A");
  list->Add(entry);
  // Changing the caller's entry after Add leaves the list's copy as it was.
  entry.SetNotes("changed");
  EXPECT_EQ(list->GetEntry(0)->GetNotes(), "A");
  // Indexes past either end of the list give null instead of failing.
  EXPECT_EQ(list->GetEntry(1), nullptr);
  EXPECT_EQ(list->GetEntry(-1), nullptr);
  EXPECT_EQ(list->GetSelectedEntry(), nullptr);
}

TEST_F(CueListTest, RemoveSelectsTheLineAtTheSamePlaceOrTheNewLast) {
  struct Case {
    std::vector<std::string> names;
    int selected;
    std::vector<std::string> after;
    int selectedAfter;
  };
  const Case cases[] = {
      {{"A", "B", "C"}, 2, {"A", "B"}, 1},  // the last of three: the new last line
      {{"A", "B", "C"}, 0, {"B", "C"}, 0},
      {{"A", "B", "C"}, 1, {"A", "C"}, 1},
      {{"A", "B", "C"}, -1, {"A", "B", "C"}, -1},  // nothing selected: nothing removed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("selected " + std::to_string(c.selected));
    CueListModel& cue = Make(c.names);
    cue.SelectIndex(c.selected);
    // The delayed selection report is fired and cleared first, so only what Remove does is
    // recorded.
    timer.Fire();
    calls.clear();
    cue.Remove();
    EXPECT_EQ(Lines(), c.after);
    EXPECT_EQ(cue.GetSelectedIndex(), c.selectedAfter);
    if (c.selected < 0) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    // The owner hears the removal first and then that entries remain; for example removing C at
    // index 2 of three moves the selection to index 1, which is B.
    EXPECT_EQ(calls, Calls({"Removed(" + c.names[size_t(c.selected)] + ")", "Changed(1)"}));
    timer.Fire();
    EXPECT_EQ(calls.back(), "SelectCueEntry(" + c.after[size_t(c.selectedAfter)] + ")");
  }
}

TEST_F(CueListTest, RemovingTheOnlyLineEmptiesTheList) {
  CueListModel& cue = Make({"A"});
  cue.SelectIndex(0);
  timer.Fire();
  calls.clear();
  cue.Remove();
  EXPECT_TRUE(cue.IsEmpty());
  EXPECT_EQ(cue.GetSelectedIndex(), -1);
  EXPECT_EQ(calls, Calls({"Removed(A)", "Changed(0)"}));
  // Nothing selected any more: the session hears it (and stops what runs).
  timer.Fire();
  EXPECT_EQ(calls.back(), "SelectCueEntry(none)");
  // Every command that needs a selected line or any lines is off once the list is empty.
  for (int id : {CueListModel::kCmdPlay, CueListModel::kCmdRemove, CueListModel::kCmdSave, CueListModel::kCmdSend,
                 CueListModel::kCmdMoveUp, CueListModel::kCmdEditNotes}) {
    EXPECT_FALSE(cue.IsCommandEnabled(id)) << id;
  }
}

TEST_F(CueListTest, MoveUpAndDown) {
  struct Case {
    int selected;
    bool up;
    std::vector<std::string> after;
    int selectedAfter;
  };
  const Case cases[] = {
      {1, true, {"B", "A", "C"}, 0},
      {1, false, {"A", "C", "B"}, 2},
      {0, true, {"A", "B", "C"}, 0},   // top: nothing
      {2, false, {"A", "B", "C"}, 2},  // bottom: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + (c.up ? " up" : " down"));
    CueListModel& cue = Make({"A", "B", "C"});
    cue.SelectIndex(c.selected);
    // Fires the delay before clearing, so the earlier selection report does not show up as a move
    // result.
    timer.Fire();
    const CLoggerSegmentEntry* moved = cue.GetSelectedEntry();
    calls.clear();
    if (c.up) {
      cue.MoveUp();
    } else {
      cue.MoveDown();
    }
    EXPECT_EQ(Lines(), c.after);
    EXPECT_EQ(cue.GetSelectedIndex(), c.selectedAfter);
    EXPECT_EQ(cue.GetSelectedEntry(), moved);  // the same entry, not a copy
    // The moved line is the one the session has: it hears nothing new (a Select while playing
    // would start the entry again).
    timer.Fire();
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(CueListTest, SelectionBurstGivesOneSelectCueEntry) {
  CueListModel& cue = Make({"A", "B", "C"});
  cue.SelectIndex(0);
  cue.OnUserSelection(1);
  cue.SelectIndex(2);
  // Each selection restarts the 50 ms delay, so three selections give three starts and one report.
  EXPECT_EQ(timer.starts, 3);
  EXPECT_EQ(timer.lastMs, 50u);
  EXPECT_TRUE(calls.empty());
  timer.Fire();
  EXPECT_EQ(calls, Calls({"SelectCueEntry(C)"}));
  EXPECT_FALSE(timer.Pending());
  // Back to C within the delay after a detour: still C, nothing new.
  cue.OnUserSelection(0);
  cue.OnUserSelection(2);
  timer.Fire();
  // A's detour lasted less than the delay, and C was already reported, so nothing new is sent.
  EXPECT_EQ(calls, Calls({"SelectCueEntry(C)"}));
  // Deselecting is heard.
  cue.OnUserSelection(-1);
  timer.Fire();
  EXPECT_EQ(calls.back(), "SelectCueEntry(none)");
  // SelectIndex outside the list changes nothing.
  cue.SelectIndex(3);
  // Stays -1 from the deselect just before, since an index of 3 in a three-line list is ignored.
  EXPECT_EQ(cue.GetSelectedIndex(), -1);
}

TEST_F(CueListTest, NotesAreEditedOnTheSelectedLine) {
  CueListModel& cue = Make({"A", "B"});
  // Without a selected line no edit starts and the view is not asked to open an editor.
  cue.BeginEditNotes();  // nothing selected
  EXPECT_FALSE(cue.IsEditing());
  cue.SelectIndex(1);
  EXPECT_TRUE(cue.OnCommand(CueListModel::kCmdEditNotes));
  EXPECT_TRUE(cue.IsEditing());
  EXPECT_EQ(view.editing, 1);
  // An empty note is accepted and replaces the old one.
  cue.EndEditNotes("");
  EXPECT_FALSE(cue.IsEditing());
  EXPECT_EQ(cue.GetEntry(1)->GetNotes(), "");
  EXPECT_EQ(view.changes.back(), "notes 1");

  // A long note stays whole in the list (the file cuts it).
  const std::string longNotes(300, 'n');
  cue.BeginEditNotes();
  cue.EndEditNotes(longNotes);
  EXPECT_EQ(cue.GetEntry(1)->GetNotes(), longNotes);

  // Cancelled: unchanged. The editor follows its line when lines move meanwhile.
  cue.BeginEditNotes();
  cue.CancelEditNotes();
  EXPECT_FALSE(cue.IsEditing());
  EXPECT_EQ(cue.GetEntry(1)->GetNotes(), longNotes);
  cue.SelectIndex(0);
  cue.BeginEditNotes();
  // The line being edited is A at index 0; MoveDown takes it to index 1, and EndEditNotes writes
  // to A at its new place, giving {longNotes, "moved"}.
  cue.MoveDown();
  cue.EndEditNotes("moved");
  EXPECT_EQ(Lines(), std::vector<std::string>({longNotes, "moved"}));
}

TEST_F(CueListTest, ViewHints) {
  CueListModel& cue = Make({"A", "B"});
  cue.SelectIndex(0);
  EXPECT_TRUE(cue.IsCommandEnabled(CueListModel::kCmdPlay));
  EXPECT_FALSE(cue.IsCommandEnabled(CueListModel::kCmdStop));
  // Hint 1 turns playing on, 0 leaves it as it is, 2 turns it off, and 3 empties the list.
  cue.OnViewHint(1);
  EXPECT_TRUE(cue.IsPlaying());
  EXPECT_FALSE(cue.IsCommandEnabled(CueListModel::kCmdPlay));
  EXPECT_TRUE(cue.IsCommandEnabled(CueListModel::kCmdStop));
  EXPECT_TRUE(cue.IsCommandEnabled(CueListModel::kCmdPlayKey));
  cue.OnViewHint(0);
  EXPECT_TRUE(cue.IsPlaying());
  cue.OnViewHint(2);
  EXPECT_FALSE(cue.IsPlaying());
  cue.SelectIndex(1);
  cue.OnViewHint(3);
  EXPECT_TRUE(cue.IsEmpty());
  EXPECT_EQ(cue.GetSelectedIndex(), -1);
  // Hint 3 also cancels the delay started by SelectIndex(1), and the owner is not told.
  EXPECT_FALSE(timer.Pending());
  EXPECT_EQ(view.changes.back(), "reset -1");
  EXPECT_TRUE(calls.empty());  // the session cleared itself
}

// Commands on one line need it selected, list-wide ones need lines, Play and Stop follow the
// playing flag.
TEST_F(CueListTest, EnablingFollowsSelectionLinesAndPlaying) {
  using M = CueListModel;
  // The enabled vectors in the cases below are listed in this order.
  const int ids[] = {M::kCmdPlay, M::kCmdStop, M::kCmdShowSelection, M::kCmdMoveUp, M::kCmdMoveDown,
                     M::kCmdEditNotes, M::kCmdRemove, M::kCmdSave, M::kCmdSend, M::kCmdPlayKey, M::kCmdHide};
  struct Case {
    const char* name;
    int lines;
    int selected;
    bool playing;
    std::vector<bool> enabled;  // in the order of ids
  };
  // PlayKey and Hide are on in every case; Save and Send need lines; Play needs a selected line
  // and must not be playing, while Stop needs playing.
  const Case cases[] = {
      {"empty", 0, -1, false, {false, false, false, false, false, false, false, false, false, true, true}},
      {"lines, none selected", 2, -1, false, {false, false, false, false, false, false, false, true, true, true, true}},
      {"line selected", 2, 1, false, {true, false, true, true, true, true, true, true, true, true, true}},
      {"selected while playing", 2, 0, true, {false, true, true, true, true, true, true, true, true, true, true}},
      {"empty while playing", 0, -1, true, {false, true, false, false, false, false, false, false, false, true, true}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> notes;
    for (int i = 0; i < c.lines; ++i) notes.push_back(std::string(1, static_cast<char>('A' + i)));
    CueListModel& cue = Make(notes);
    cue.SelectIndex(c.selected);
    // Hint 1 puts the model into the playing state without a real play.
    if (c.playing) cue.OnViewHint(1);
    for (size_t i = 0; i < std::size(ids); ++i) {
      EXPECT_EQ(cue.IsCommandEnabled(ids[i]), c.enabled[i]) << c.name << ", command " << ids[i];
    }
  }
}

TEST_F(CueListTest, Commands) {
  CueListModel& cue = Make({"A", "B"});
  cue.SelectIndex(1);
  EXPECT_TRUE(cue.OnCommand(CueListModel::kCmdShowSelection));
  EXPECT_TRUE(cue.OnCommand(CueListModel::kCmdSave));
  EXPECT_TRUE(cue.OnCommand(CueListModel::kCmdSend));
  EXPECT_FALSE(cue.OnCommand(CueListModel::kCmdStop));  // not playing
  EXPECT_TRUE(cue.OnCommand(CueListModel::kCmdPlay));
  // Show selection, Save and Send each go to the owner as one main command. Play first hands over
  // the selection at once and then asks the owner to play.
  EXPECT_EQ(calls, Calls({"Command(32799)", "Command(57604)", "Command(32809)", "SelectCueEntry(B)",
                          "PlayCueSelection"}));
  // The pending selection delay finds B handed over already.
  timer.Fire();
  // Still five calls: the delayed report is not sent again for B.
  EXPECT_EQ(calls.size(), 5u);
  cue.OnViewHint(1);
  EXPECT_TRUE(cue.OnCommand(CueListModel::kCmdStop));
  EXPECT_EQ(calls.back(), "Command(32771)");
  view.shown = true;
  EXPECT_TRUE(cue.OnCommand(CueListModel::kCmdHide));
  EXPECT_FALSE(view.shown);
  // An unknown id is not handled and returns false.
  EXPECT_FALSE(cue.OnCommand(12345));
}

TEST_F(CueListTest, TraversalWalksTheLinesInOrder) {
  CueListModel& cue = Make({"A", "B", "C"});
  RecordingIn machine(calls);
  cue.FirstCueEntry(machine);
  cue.NextCueEntry(machine);
  cue.NextCueEntry(machine);
  cue.NextCueEntry(machine);
  // The first entry is reached without the show flag and the later ones with it; one step past the
  // last line gives NextSegmentFinish.
  EXPECT_EQ(calls, Calls({"Reached(A)", "NextSegment(A)", "Reached(B,show)", "NextSegment(B)", "Reached(C,show)",
                          "NextSegment(C)", "NextSegmentFinish"}));
  EXPECT_EQ(cue.GetSelectedIndex(), 2);
  // The traversal's selections start the delay, but the machine has its entries already.
  EXPECT_TRUE(timer.Pending());
  calls.clear();
  timer.Fire();
  EXPECT_TRUE(calls.empty());
}

TEST_F(CueListTest, TraversalEdges) {
  RecordingIn machine(calls);
  CueListModel& empty = Make();
  empty.FirstCueEntry(machine);
  empty.NextCueEntry(machine);
  EXPECT_EQ(calls, Calls({"NextSegmentFinish", "NextSegmentFinish"}));

  CueListModel& cue = Make({"A", "B"});
  // With no line selected there is nowhere to go on from, so the traversal finishes at once.
  cue.NextCueEntry(machine);  // nothing selected
  EXPECT_EQ(calls, Calls({"NextSegmentFinish"}));

  // No list at all.
  calls.clear();
  RecordingBoxes boxes(calls);
  RunFirstCueEntry(nullptr, machine, boxes);
  RunNextCueEntry(nullptr, machine, boxes);
  // With no list each call shows the box, and only the Next call also finishes the machine.
  EXPECT_EQ(calls, Calls({"box::Unable to get cue list!", "box::Unable to get cue list!", "NextSegmentFinish"}));
  calls.clear();
  RunFirstCueEntry(&cue, machine, boxes);
  EXPECT_EQ(calls, Calls({"Reached(A)", "NextSegment(A)"}));
}

// The user selects another line while a save runs: the session hears it after the delay, and
// the traversal goes on after that line.
TEST_F(CueListTest, HandSelectionRedirectsTheTraversal) {
  CueListModel& cue = Make({"A", "B", "C"});
  RecordingIn machine(calls);
  cue.FirstCueEntry(machine);
  cue.NextCueEntry(machine);  // B
  cue.OnUserSelection(0);
  // The delayed report hands A to the session; the next step then goes on from A, to B.
  timer.Fire();
  calls.clear();
  cue.NextCueEntry(machine);
  cue.NextCueEntry(machine);
  cue.NextCueEntry(machine);
  EXPECT_EQ(calls, Calls({"Reached(B,show)", "NextSegment(B)", "Reached(C,show)", "NextSegment(C)", "NextSegmentFinish"}));
}

}  // namespace
