// The cue list window over the real cue list model: its rows, the toolbar in its order with
// its tooltips, enabling, Move/Remove, notes edited in place (with every accelerator quiet
// meanwhile), the keys, closing, its default place and the view hints.
#include "ui/CCueListDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include "cuelist/CueListModel.h"
#include "cuelist/ICueListOwner.h"
#include "cuelist/IOneShotTimer.h"
#include "foundation/MemorySettings.h"
#include "foundation/RelativeTime.h"
#include "segments/CLoggerSegment.h"
#include "segments/CLoggerSegmentEntry.h"
#include "tests/ui/UiTestSupport.h"

using namespace kestrune;

namespace {

using M = CueListModel;

// A one-shot timer driven by hand: Start only keeps the callback, ignoring the delay, and nothing
// runs until the test calls Fire.
class ManualTimer : public IOneShotTimer {
 public:
  void Start(uint32_t /*ms*/, std::function<void()> fire) override { fire_ = std::move(fire); }
  void Stop() override { fire_ = nullptr; }
  void Fire() {
    // Moving the callback out and clearing it before the call lets the callback start the timer
    // again without its new callback being wiped afterwards; firing with nothing pending does
    // nothing.
    auto fire = std::move(fire_);
    fire_ = nullptr;
    if (fire) fire();
  }

 private:
  std::function<void()> fire_;
};

// Records each owner callback as a string so tests can compare the call sequence; CueEntryReached
// is the only override left unrecorded.
class RecordingOwner : public ICueListOwner {
 public:
  void SelectCueEntry(const CLoggerSegmentEntry* entry) override {
    // A null entry is recorded as "none".
    calls.push_back("select " + (entry ? entry->GetNotes() : std::string("none")));
  }
  void PlayCueSelection() override { calls.push_back("play"); }
  void OnCueListChanged(bool hasEntries) override { calls.push_back(hasEntries ? "changed 1" : "changed 0"); }
  void OnCueEntryRemoved(const CLoggerSegmentEntry& entry) override { calls.push_back("removed " + entry.GetNotes()); }
  void CueEntryReached(const CLoggerSegmentEntry& /*entry*/, bool /*show*/) override {}
  void SendMainCommand(int id) override { calls.push_back("command " + std::to_string(id)); }
  std::vector<std::string> calls;
};

RelativeTime At(int hour, int minute, int second) {
  RelativeTime time;
  // The date is fixed at the base year, May 15; the chain stops at the first setter that fails,
  // and the EXPECT reports that failure.
  EXPECT_TRUE(time.SetYear(RelativeTime::GetBaseYear()) && time.SetMonth(5) && time.SetDay(15) && time.SetHour(hour) &&
              time.SetMinute(minute) && time.SetSecond(second));
  return time;
}

class CueListWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_.setWindowTitle(QStringLiteral("main"));
    frame_.setGeometry(200, 150, 640, 400);
    // The model takes the fake owner, timer and settings, and the window is built over it, so the
    // model must outlive the window.
    model_ = std::make_unique<CueListModel>(owner_, timer_, settings_);
    window_ = std::make_unique<CCueListDlg>(&frame_, *model_);
    // Three segments: 09:00 for an hour, 10:00 for an hour with the flag that shows as "Yes" in
    // the Skim column, and 11:00 for half an hour.
    segments_.push_back(std::make_unique<CLoggerSegment>(At(9, 0, 0), 3'600'000, false));
    segments_.push_back(std::make_unique<CLoggerSegment>(At(10, 0, 0), 3'600'000, true));
    segments_.push_back(std::make_unique<CLoggerSegment>(At(11, 0, 0), 1'800'000, false));
  }
  void TearDown() override {
    // The window is destroyed before the model it refers to.
    window_.reset();
    model_.reset();
  }

  // Three entries: "news" (09:00:30 for 45 s), "jingle" (skim, 10:15:00 for 2 min), "weather".
  void AddThree() {
    const char* notes[] = {"news", "jingle", "weather"};
    const uint32_t offsets[] = {30'000, 900'000, 0};
    const uint32_t lengths[] = {45'000, 120'000, 1'800'000};
    for (int i = 0; i < 3; ++i) {
      // A whole-segment entry is cut down to a sub-entry; offsets and lengths are in milliseconds,
      // so 900000 after 10:00 gives the 10:15:00 start and 45000 gives 00:00:45.
      CLoggerSegmentEntry whole(segments_[i].get(), 0, CLoggerSegmentEntry::kToEnd, nullptr);
      CLoggerSegmentEntry entry = whole.MakeSubEntry(offsets[i], lengths[i]);
      entry.SetNotes(notes[i]);
      model_->Add(entry);
    }
    // Calls made while adding are dropped so each test sees only its own.
    owner_.calls.clear();
  }

  void ShowActive() {
    window_->show();
    window_->activateWindow();
    // The window must be active before key clicks can reach the table.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->Table()->setFocus();
  }

  QString Cell(int row, int column) const {
    // Reads the display text through the view's model, as the user sees it.
    return window_->Table()->model()->index(row, column).data().toString();
  }
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    for (const CLoggerSegmentEntry* entry : model_->GetEntries()) notes.push_back(entry->GetNotes());
    return notes;
  }
  void ClickRow(int row) {
    QTableView* table = window_->Table();
    // Clicks the middle of column 1 in the row; any column would select the row.
    const QRect cell = table->visualRect(table->model()->index(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  }
  bool Enabled(int id) const { return window_->CommandAction(id)->isEnabled(); }
  // The notes editor that is open now (editors closed before are deleted first).
  QLineEdit* OpenEditor() {
    QLineEdit* open = nullptr;
    // Editors closed earlier may still exist until deleted, so only a visible one is taken, and
    // only once it also has focus.
    const auto find = [&] {
      open = nullptr;
      for (auto* editor : window_->Table()->findChildren<QLineEdit*>(QStringLiteral("notesEditor"))) {
        if (editor->isVisible()) open = editor;
      }
      return open != nullptr && open->hasFocus();
    };
    // The editor opens asynchronously; the result is nullptr if none appears within 5 seconds.
    if (!QTest::qWaitFor(find, 5000)) return nullptr;
    return open;
  }

  QMainWindow frame_;
  MemorySettings settings_;
  ManualTimer timer_;
  RecordingOwner owner_;
  std::vector<std::unique_ptr<CLoggerSegment>> segments_;
  std::unique_ptr<CueListModel> model_;
  std::unique_ptr<CCueListDlg> window_;
};

TEST_F(CueListWindowTest, ShowsTheLinesAndTheToolbarInOrder) {
  EXPECT_FALSE(window_->isVisible());
  AddThree();
  // Showing is a side effect of the model's first Add, not of anything the test calls on the
  // window.
  EXPECT_TRUE(window_->isVisible()) << "the first Add shows the window";
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Cue List"));
  QStringList toolbar;
  for (QAction* action : window_->ToolBar()->actions()) {
    // Separators are written as "|" so the toolbar grouping is checked along with the order.
    toolbar << (action->isSeparator() ? QStringLiteral("|") : action->toolTip());
  }
  EXPECT_EQ(toolbar, QStringList({"Play", "Stop", "|", "Show selection", "|", "Move selection up",
                                  "Move selection down", "|", "Edit notes", "|", "Remove from cue list", "|",
                                  "Save cue list contents to a file", "Send cue list contents by email"}));
  for (QAction* action : window_->ToolBar()->actions()) {
    if (!action->isSeparator()) {
      EXPECT_FALSE(action->icon().isNull()) << action->toolTip().toStdString();
    }
  }
  QStringList headers;
  for (int column = 0; column < 6; ++column) {
    headers << window_->Table()->model()->headerData(column, Qt::Horizontal).toString();
  }
  EXPECT_EQ(headers, QStringList({"Skim", "Day", "Date", "Time", "Duration", "Notes"}));
  EXPECT_EQ(Cell(0, 0), QStringLiteral("No"));
  EXPECT_EQ(Cell(0, 3), QStringLiteral("09:00:30 s"));  // the stretch's own start
  EXPECT_EQ(Cell(0, 4), QStringLiteral("00:00:45"));     // and its own length
  EXPECT_EQ(Cell(1, 0), QStringLiteral("Yes"));
  EXPECT_EQ(Cell(1, 3), QStringLiteral("10:15:00 s"));
  EXPECT_EQ(Cell(2, 5), QStringLiteral("weather"));
  // A selection is set so the screenshot shows a highlighted row.
  model_->SelectIndex(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  uitest::SaveShot(*window_, QStringLiteral("cue-list"));
}

TEST_F(CueListWindowTest, EnablingFollowsTheSelectionTheLinesAndPlaying) {
  struct Case {
    const char* name;
    bool lines;
    int selected;
    bool playing;
    // Play, Stop, Show selection, Move up, Move down, Edit notes, Remove, Save, Send
    std::vector<bool> enabled;
  };
  // Each enabled vector follows the order of ids below.
  const Case cases[] = {
      {"empty", false, -1, false, {false, false, false, false, false, false, false, false, false}},
      {"lines, none selected", true, -1, false, {false, false, false, false, false, false, false, true, true}},
      {"line selected", true, 1, false, {true, false, true, true, true, true, true, true, true}},
      {"playing", true, 1, true, {false, true, true, true, true, true, true, true, true}},
  };
  const int ids[] = {M::kCmdPlay, M::kCmdStop, M::kCmdShowSelection, M::kCmdMoveUp, M::kCmdMoveDown,
                     M::kCmdEditNotes, M::kCmdRemove, M::kCmdSave, M::kCmdSend};
  // The frame must count as shown first, or the playing hint would be ignored (see the next test).
  window_->SetFrameShown();
  for (const Case& c : cases) {
    // Hint 3 empties the list and hint 2 stops playing, so every case starts from an empty,
    // stopped list.
    model_->OnViewHint(3);
    model_->OnViewHint(2);
    window_->OnViewHint(2);
    if (c.lines) AddThree();
    if (c.selected >= 0) ClickRow(c.selected);
    if (c.playing) {
      model_->OnViewHint(1);
      window_->OnViewHint(1);
    }
    EXPECT_EQ(model_->GetSelectedIndex(), c.selected) << c.name;
    for (size_t i = 0; i < std::size(ids); ++i) {
      EXPECT_EQ(Enabled(ids[i]), c.enabled[i]) << c.name << ", command " << ids[i];
    }
  }
}

TEST_F(CueListWindowTest, HintsCountOnlyOnceTheFrameWasShown) {
  AddThree();
  ClickRow(0);
  model_->OnViewHint(1);  // the document tells the list itself
  window_->OnViewHint(1);
  // Hints that arrive before SetFrameShown are not acted on, so Stop stays off.
  EXPECT_FALSE(Enabled(M::kCmdStop)) << "the frame was not shown yet";
  window_->SetFrameShown();
  EXPECT_TRUE(Enabled(M::kCmdStop));
  model_->OnViewHint(2);
  window_->OnViewHint(2);
  EXPECT_FALSE(Enabled(M::kCmdStop));
  EXPECT_TRUE(Enabled(M::kCmdPlay));
  // Only the model gets this hint, and the table empties without the window's hint.
  model_->OnViewHint(3);  // everything cleared: the rows go at once
  EXPECT_EQ(window_->Table()->model()->rowCount(), 0);
  EXPECT_FALSE(Enabled(M::kCmdSave));
}

TEST_F(CueListWindowTest, MoveAndRemoveFromTheToolbar) {
  AddThree();
  ShowActive();
  ClickRow(2);
  // Selection reaches the owner only when the timer fires.
  timer_.Fire();
  EXPECT_EQ(owner_.calls.back(), "select weather");
  QToolBar* bar = window_->ToolBar();
  const auto click = [&](int id) { QTest::mouseClick(bar->widgetForAction(window_->CommandAction(id)), Qt::LeftButton); };
  click(M::kCmdMoveUp);
  EXPECT_EQ(Notes(), std::vector<std::string>({"news", "weather", "jingle"}));
  click(M::kCmdMoveUp);
  EXPECT_EQ(Notes(), std::vector<std::string>({"weather", "news", "jingle"}));
  EXPECT_EQ(window_->Table()->selectionModel()->selectedRows().first().row(), 0);
  // Moving up from the top leaves the order unchanged.
  click(M::kCmdMoveUp);  // at the top: nothing
  EXPECT_EQ(Notes(), std::vector<std::string>({"weather", "news", "jingle"}));
  click(M::kCmdMoveDown);
  EXPECT_EQ(Notes(), std::vector<std::string>({"news", "weather", "jingle"}));
  EXPECT_EQ(Cell(1, 5), QStringLiteral("weather"));

  // Removing the last of three selects the new last line.
  ClickRow(2);
  click(M::kCmdRemove);
  EXPECT_EQ(Notes(), std::vector<std::string>({"news", "weather"}));
  EXPECT_EQ(model_->GetSelectedIndex(), 1);
  EXPECT_EQ(window_->Table()->selectionModel()->selectedRows().first().row(), 1);
  EXPECT_EQ(window_->Table()->model()->rowCount(), 2);
  // Delete removes too; the last one leaves nothing selected and the commands off.
  QTest::keyClick(window_->Table(), Qt::Key_Delete);
  ClickRow(0);
  QTest::keyClick(window_->Table(), Qt::Key_Delete);
  EXPECT_TRUE(model_->IsEmpty());
  // Emptying the list reports "changed 0" to the owner.
  EXPECT_EQ(owner_.calls.back(), "changed 0");
  EXPECT_FALSE(Enabled(M::kCmdRemove));
  EXPECT_FALSE(Enabled(M::kCmdSave));
  // The list-wide and main-window commands go to the owner.
  AddThree();
  ClickRow(0);
  click(M::kCmdSave);
  click(M::kCmdSend);
  click(M::kCmdShowSelection);
  // Save, Send and Show selection are not handled by the list; each is passed to the owner as a
  // main-window command id, in click order.
  EXPECT_EQ(std::vector<std::string>(owner_.calls.end() - 3, owner_.calls.end()),
            std::vector<std::string>({"command 57604", "command 32809", "command 32799"}));
}

TEST_F(CueListWindowTest, NotesAreEditedInPlaceWithTheAcceleratorsQuiet) {
  AddThree();
  QAction save(QStringLiteral("Save"), &frame_);
  save.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  QAction deleteKey(QStringLiteral("Main Delete"), &frame_);
  // This action is handed to the window but never added to the frame, so it could only fire
  // through the cue window's keys; the window's own Delete takes precedence.
  deleteKey.setShortcut(QKeySequence(Qt::Key_Delete));  // the window's own key wins
  frame_.addAction(&save);
  QSignalSpy saved(&save, &QAction::triggered);
  QSignalSpy deletedInMain(&deleteKey, &QAction::triggered);
  // The window takes these actions so that their keys work while it is active, as the Ctrl+S below
  // shows.
  window_->SetMainWindowActions({&save, &deleteKey});
  ShowActive();
  QTest::keyClick(window_->Table(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saved.count(), 1) << "the main window's keys work here";

  ClickRow(1);
  // Return on a selected row opens its notes editor.
  QTest::keyClick(window_->Table(), Qt::Key_Return);
  ASSERT_TRUE(window_->IsEditingNotes());
  QLineEdit* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("jingle, then the station ID"));
  // Keys that are accelerators elsewhere belong to the editor now.
  QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
  // Home then Delete removes the leading "j", and Space inserts a space, which gives the text
  // checked below.
  QTest::keyClick(editor, Qt::Key_Home);
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClick(editor, Qt::Key_Space);
  // Neither the main window's save nor its delete fired while editing, and no line was removed.
  EXPECT_EQ(saved.count(), 1);
  EXPECT_EQ(deletedInMain.count(), 0);
  EXPECT_EQ(model_->GetCount(), 3u);
  EXPECT_EQ(editor->text(), QStringLiteral(" ingle, then the station ID"));
  QTest::keyClick(editor, Qt::Key_Return);
  // Committing ends asynchronously, so the check polls.
  QTRY_VERIFY(!window_->IsEditingNotes());
  EXPECT_EQ(model_->GetEntry(1)->GetNotes(), " ingle, then the station ID");
  EXPECT_EQ(Cell(1, 5), QStringLiteral(" ingle, then the station ID"));

  // Esc leaves the notes as they were; an empty text gives empty notes.
  window_->Table()->setFocus();
  QTest::keyClick(window_->Table(), Qt::Key_Return);
  ASSERT_TRUE(window_->IsEditingNotes());
  editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("lost"));
  QTest::keyClick(editor, Qt::Key_Escape);
  QTRY_VERIFY(!window_->IsEditingNotes());
  // Esc discards "lost" and leaves the notes as they were.
  EXPECT_EQ(model_->GetEntry(1)->GetNotes(), " ingle, then the station ID");
  EXPECT_TRUE(window_->CommandAction(M::kCmdRemove)->isEnabled());
  EXPECT_TRUE(Enabled(M::kCmdEditNotes));
  // The Edit notes command opens the same editor as Return.
  window_->CommandAction(M::kCmdEditNotes)->trigger();
  editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  editor->clear();
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_VERIFY(!window_->IsEditingNotes());
  // An empty editor is stored as empty notes, not ignored.
  EXPECT_EQ(model_->GetEntry(1)->GetNotes(), "");
}

TEST_F(CueListWindowTest, KeysCloseAndDefaultPlace) {
  AddThree();
  ShowActive();
  ClickRow(0);
  // The pending selection is delivered and the calls cleared, so only the Space key's calls
  // remain.
  timer_.Fire();
  owner_.calls.clear();
  QTest::keyClick(window_->Table(), Qt::Key_Space);
  // Space selects the row for the owner and then plays it, in that order.
  EXPECT_EQ(owner_.calls, std::vector<std::string>({"select news", "play"}));
  // Closing hides and keeps the list; Ctrl+Q hides as well.
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  // Closing only hides the window; the entries stay.
  EXPECT_EQ(model_->GetCount(), 3u);
  ShowActive();
  QTest::keyClick(window_->Table(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window_->isVisible());
  // A later Add leaves the window hidden (option 1: only the first Add shows it).
  CLoggerSegmentEntry more(segments_[0].get(), 0, CLoggerSegmentEntry::kToEnd, nullptr);
  // Any Add after the first leaves the window hidden.
  model_->Add(more);
  EXPECT_FALSE(window_->isVisible());

  window_->PlaceDefault();
  // The default place is 100 pixels right of and below the main frame's outer top-left corner.
  EXPECT_EQ(window_->pos(), frame_.frameGeometry().topLeft() + QPoint(100, 100));
}

}  // namespace
