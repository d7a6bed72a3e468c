// The window models without windows: the main window's command table (routing, enabling,
// checking), window placement across screens, the player panel's text and arithmetic, and the
// segment list's selection rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>

#include "foundation/MemorySettings.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/HeadlessHost.h"
#include "session/HeadlessMainLoop.h"
#include "session/MainCommandTable.h"
#include "session/PlayerPanelModel.h"
#include "session/SegmentListSelection.h"
#include "session/WindowPlacement.h"

using namespace kestrune;

namespace {

using C = MainCommandTable;

// --- Command table -----------------------------------------------------------------------------

TEST(MainCommandTableTest, EveryRowIsUniqueAndTheToolbarNamesRows) {
  // insert().second is false for an id already seen, so a duplicate row fails with its id in the
  // message.
  std::set<int> ids;
  for (const CommandRow& row : C::Rows()) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    // Find must return the address of the row inside Rows(), not a copy, so both views of the
    // table stay one and the same.
    EXPECT_EQ(C::Find(row.id), &row);
  }
  // An id with no row gives nullptr, so callers must check Find before dereferencing.
  EXPECT_EQ(C::Find(12345), nullptr);
  std::string order;
  // A 0 in the toolbar list is a separator and is printed as "|"; every real id is followed by a
  // space. The expected string therefore fixes both the ids and where the groups break.
  for (const int id : C::MainToolbar()) order += id == 0 ? "|" : std::to_string(id) + " ";
  EXPECT_EQ(order, "32776 |32778 57601 |32804 |57604 32809 |32780 32771 |32775 ");
  const CommandRow* connect = C::Find(C::kConnect);
  // The status text and the tooltip are two views of the same row.
  EXPECT_EQ(C::StatusText(*connect), "Open new server connection");
  EXPECT_EQ(C::Tooltip(*connect), "Connect");
  // A row may have no tooltip at all, in which case Tooltip gives an empty text.
  EXPECT_EQ(C::Tooltip(*C::Find(C::kSaveConnectionState)), "");
  // The menu text holds the label, a tab and the shortcut shown. The expected texts are pinned
  // exactly as stored, separator style included.
  EXPECT_EQ(C::Find(C::kCueList)->menu, "Cue List\tCtrl-Q");
  EXPECT_EQ(C::Find(C::kAddToCueList)->menu, "A&dd to cue list\tCtrl+D");
}

// Sets up a real document for the command rules. Members are built in declaration order, and
// client_, loop_, host_ and doc_ each take earlier members by reference. Reordering the
// declarations would hand them objects not yet built.
class CommandRulesTest : public testing::Test {
 protected:
  CommandRulesTest() {
    // The settings are installed globally before OnNewDocument runs and removed in the destructor.
    // This way no later test sees a pointer to a destroyed MemorySettings.
    SetAppSettings(&settings_);
    // The queue is attached before OnNewDocument, which must succeed for every test in this
    // fixture.
    doc_.SetClientQueue(&queue_);
    EXPECT_TRUE(doc_.OnNewDocument());
  }
  ~CommandRulesTest() override { SetAppSettings(nullptr); }

  MemorySettings settings_;
  ClientDispatcher dispatcher_;
  KestruneRPCCli client_{dispatcher_};
  Client2MsgQueue queue_{0, Client2MsgQueue::kNoLimit};
  HeadlessMainLoop loop_{queue_};
  HeadlessHost host_{loop_};
  CKestrunePlay5Doc doc_{host_, dispatcher_, client_};
};

TEST_F(CommandRulesTest, RoutesToTheActivePaneThenTheDocumentFrameAndApplication) {
  struct Case {
    int id;
    Pane pane;
    CommandHandler handler;
  };
  // The same id routes differently by pane. Panel-only and list-only commands give kNone in the
  // other pane. Document, frame and application commands ignore the pane. kCopy and kUndo have no
  // handler in either pane.
  const Case cases[] = {
      {C::kAddToCueList, Pane::kSegmentList, CommandHandler::kSegmentList},
      {C::kAddToCueList, Pane::kPlayerPanel, CommandHandler::kNone},  // Ctrl+D in the panel does nothing
      {C::kRowUp, Pane::kSegmentList, CommandHandler::kSegmentList},
      {C::kRowDown, Pane::kPlayerPanel, CommandHandler::kNone},
      {C::kPlayPanelSelection, Pane::kPlayerPanel, CommandHandler::kPlayerPanel},
      {C::kPlayPanelSelection, Pane::kSegmentList, CommandHandler::kSegmentList},  // Space plays the row
      {C::kPlaySelectedRow, Pane::kSegmentList, CommandHandler::kSegmentList},
      {C::kPlaySelectedRow, Pane::kPlayerPanel, CommandHandler::kNone},
      {C::kConnect, Pane::kPlayerPanel, CommandHandler::kDocument},
      {C::kStop, Pane::kSegmentList, CommandHandler::kDocument},
      {C::kCueList, Pane::kSegmentList, CommandHandler::kFrame},
      {C::kNextPane, Pane::kPlayerPanel, CommandHandler::kFrame},
      {C::kAbout, Pane::kSegmentList, CommandHandler::kApplication},
      {C::kCopy, Pane::kSegmentList, CommandHandler::kNone},
      {C::kUndo, Pane::kPlayerPanel, CommandHandler::kNone},
  };
  for (const Case& c : cases) {
    CommandContext context;
    context.document = &doc_;
    context.activePane = c.pane;
    EXPECT_EQ(C::Route(c.id, context), c.handler) << c.id << " pane " << static_cast<int>(c.pane);
  }
  // Without a document, even kConnect has no handler and kFileNew is disabled, so every rule
  // depends on context.document being set.
  CommandContext noDocument;
  EXPECT_EQ(C::Route(C::kConnect, noDocument), CommandHandler::kNone);
  EXPECT_FALSE(C::IsEnabled(C::kFileNew, noDocument));
}

TEST_F(CommandRulesTest, EnablesFromTheDocumentAndTheWindowsState) {
  CommandContext context;
  context.document = &doc_;
  struct Case {
    int id;
    bool enabled;
  };
  // An unconnected, empty document.
  const Case empty[] = {
      {C::kConnect, true},          {C::kFileOpen, true},           {C::kEmailOptions, true},
      {C::kOpenArchive, false},     {C::kSaveConnectionState, false}, {C::kSaveCueListAudio, false},
      {C::kEmailCueListAudio, false}, {C::kClearAllEntries, false},  {C::kPlay, false},
      {C::kStop, false},            {C::kAddToCueList, false},      {C::kRowDown, true},
      {C::kExit, true},             {C::kAbout, true},              {C::kCopy, false},
      {C::kFileNew, true},
  };
  // An unconnected, empty document leaves only the connection, file, options, row-down, exit and
  // about commands enabled. Each failure names the id.
  for (const Case& c : empty) EXPECT_EQ(C::IsEnabled(c.id, context), c.enabled) << c.id;

  // The pane is left at its default here, which acts as the segment list: a selected row enables
  // adding to the cue list and both play commands.
  context.segmentRowSelected = true;
  EXPECT_TRUE(C::IsEnabled(C::kAddToCueList, context));
  EXPECT_TRUE(C::IsEnabled(C::kPlayPanelSelection, context));  // Space in the list plays the row
  EXPECT_TRUE(C::IsEnabled(C::kPlaySelectedRow, context));
  // The same selected row does not count in the player panel. There, Space needs panelPlayEnabled
  // instead.
  context.activePane = Pane::kPlayerPanel;
  EXPECT_FALSE(C::IsEnabled(C::kAddToCueList, context));
  EXPECT_FALSE(C::IsEnabled(C::kPlayPanelSelection, context));
  context.panelPlayEnabled = true;
  EXPECT_TRUE(C::IsEnabled(C::kPlayPanelSelection, context));

  // The cue list's commands follow its entries.
  doc_.GetCueList().Add(CLoggerSegmentEntry());
  // One entry in the cue list is enough to enable saving and emailing its audio.
  EXPECT_TRUE(C::IsEnabled(C::kSaveCueListAudio, context));
  EXPECT_TRUE(C::IsEnabled(C::kEmailCueListAudio, context));
}

// Space plays what the active pane shows (the window test has it stop a playback); the menus
// show its key, Enter's and Esc's.
TEST_F(CommandRulesTest, SpacePlaysTheActivePaneAndThePlayMenuShowsTheKeys) {
  CommandContext context;
  context.document = &doc_;
  // In the default pane, Space resolves to playing the selected row. In the player panel it stays
  // itself, and commands without a pane rule resolve to themselves.
  EXPECT_EQ(C::Resolve(C::kPlayPanelSelection, context), C::kPlaySelectedRow);
  context.activePane = Pane::kPlayerPanel;
  EXPECT_EQ(C::Resolve(C::kPlayPanelSelection, context), C::kPlayPanelSelection);
  EXPECT_EQ(C::Resolve(C::kAddToCueList, context), C::kAddToCueList);

  // Collects each Play-menu row's keys by its menu text. A keys string may list several keys
  // separated by ';', as Enter's does.
  std::map<std::string, std::string> keys;
  for (const CommandRow& row : C::Rows()) {
    if (row.topMenu == "&Play") keys[std::string(row.menu)] = row.keys;
  }
  EXPECT_EQ(keys, (std::map<std::string, std::string>{{"&Play / Stop\tSpace", "Space"},
                                                      {"Play Selected &Row\tEnter", "Return;Enter"},
                                                      {"&Stop\tEsc", "Esc"}}));
  // The Play menu must also appear among the top menus, or its rows would have nowhere to show.
  EXPECT_NE(std::find(C::Menus().begin(), C::Menus().end(), "&Play"), C::Menus().end());
}

// Each check mark follows one visibility flag in the context. A command with no such flag, like
// kConnect, is never checked.
TEST_F(CommandRulesTest, ChecksTheVisibleWindows) {
  CommandContext context;
  context.document = &doc_;
  context.cueListVisible = false;
  context.toolbarVisible = true;
  context.statusBarVisible = false;
  EXPECT_FALSE(C::IsChecked(C::kCueList, context));
  EXPECT_TRUE(C::IsChecked(C::kToggleToolBar, context));
  EXPECT_FALSE(C::IsChecked(C::kToggleStatusBar, context));
  context.cueListVisible = true;
  EXPECT_TRUE(C::IsChecked(C::kCueList, context));
  EXPECT_FALSE(C::IsChecked(C::kConnect, context));
}

// --- Placement -----------------------------------------------------------------------------------

// Two screens side by side; the left one has a 30-pixel panel at its top.
const ScreenArea kScreens[] = {
    {{0, 0, 1280, 800}, {0, 30, 1280, 800}},
    {{1280, 0, 3200, 1080}, {1280, 0, 3200, 1080}},
};

// A first run takes two thirds of the left work area (1280x770 gives 853x513), centred: left
// (1280-853)/2 = 213, top 30+(770-513)/2 = 158. Stored rectangles are counted from the work area,
// so top 50 becomes 80 under the 30-pixel panel. A rectangle off every screen keeps its size and
// lands at the nearest work area's top-left corner.
TEST(WindowPlacementTest, RestoresOnTheNearestScreenAndKeepsTheCornerInItsWorkArea) {
  struct Case {
    const char* what;
    FramePlacement stored;
    bool useDefault;
    PlacementRect expected;
  };
  // Worked overflow case: 1000,600,1600,900 shifts down to 630..930. It is then pushed back to end
  // at 1280x800, keeping its 600x300 size, giving 680,500.
  const Case cases[] = {
      // Two thirds of the left screen's work area, centred in it.
      {"first run", {kShowDefault, {}}, true, {213, 158, 1066, 671}},
      {"on the left screen, below its panel", {kShowNormal, {100, 50, 900, 650}}, false, {100, 80, 900, 680}},
      {"on the right screen", {kShowMaximized, {1400, 100, 2000, 700}}, false, {1400, 100, 2000, 700}},
      {"a screen that is gone: the nearest, moved into its work area",
       {kShowNormal, {5000, 200, 5600, 700}},
       false,
       {1280, 0, 1880, 500}},
      {"above every screen", {kShowNormal, {200, -400, 800, 100}}, false, {0, 30, 600, 530}},
      // Edited or damaged values: never larger than the work area, never reaching out of it.
      {"as large as an int allows", {kShowNormal, {0, 0, 2147483647, 2147483647}}, false, {0, 30, 1280, 800}},
      {"larger than the screen", {kShowNormal, {0, 0, 10000, 8000}}, false, {0, 30, 1280, 800}},
      {"reaching past the right and bottom edges", {kShowNormal, {1000, 600, 1600, 900}}, false, {680, 500, 1280, 800}},
      {"from the least to the greatest int",
       {kShowNormal, {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}},
       false,
       {0, 30, 1280, 800}},
      {"no width: the default place", {kShowNormal, {500, 300, 500, 700}}, true, {213, 158, 1066, 671}},
      {"inside out: the default place", {kShowMaximized, {900, 700, 100, 100}}, true, {213, 158, 1066, 671}},
      {"no width on the right screen: its default place",
       {kShowNormal, {1500, 300, 1500, 700}},
       true,
       {1600, 180, 2880, 900}},
  };
  // The show state is compared only when the stored rectangle was used; a default place carries
  // its own show state.
  for (const Case& c : cases) {
    const std::optional<FrameGeometry> geometry = WindowPlacement::RestoreFrame(c.stored, kScreens);
    ASSERT_TRUE(geometry) << c.what;
    EXPECT_EQ(geometry->useDefault, c.useDefault) << c.what;
    EXPECT_EQ(geometry->rect, c.expected) << c.what;
    if (!c.useDefault) {
      EXPECT_EQ(geometry->show, c.stored.show) << c.what;
    }
  }
  // With no screens at all there is nothing to place on, so RestoreFrame gives no geometry.
  EXPECT_FALSE(WindowPlacement::RestoreFrame({kShowNormal, {0, 0, 10, 10}}, {}));
}

// The frame's show state and rectangle must survive SaveFrame, WriteFrame, ReadFrame and
// RestoreFrame unchanged. The top is stored as 200-30 = 170 under the left screen's panel.
TEST(WindowPlacementTest, SavedPlacementRestoresToTheSameRectangleThroughTheSettings) {
  MemorySettings settings;
  const PlacementRect onScreen{300, 200, 1100, 760};
  FramePlacement saved = WindowPlacement::SaveFrame(kShowMaximized, onScreen, kScreens);
  // panelHeight is set after SaveFrame and must still come back through the settings.
  saved.panelHeight = 210;
  EXPECT_TRUE(WindowPlacement::WriteFrame(settings, saved));
  EXPECT_EQ(settings.GetInt("Options", "Top", 0), 170);  // relative to the work area
  EXPECT_EQ(WindowPlacement::ReadFrame(settings).panelHeight, 210);
  const std::optional<FrameGeometry> geometry = WindowPlacement::RestoreFrame(WindowPlacement::ReadFrame(settings),
                                                                              kScreens);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->show, kShowMaximized);
  EXPECT_EQ(geometry->rect, onScreen);
}

// The cue list window needs a complete stored rectangle before one is restored. Until then
// RestoreCue gives nullopt, which means the default place.
TEST(WindowPlacementTest, CueListWindowHasItsDefaultPlaceUntilAUsableRectangleIsStored) {
  MemorySettings settings;
  CuePlacement stored = WindowPlacement::ReadCue(settings);
  EXPECT_FALSE(stored.stored);
  EXPECT_FALSE(stored.shown);
  EXPECT_FALSE(WindowPlacement::RestoreCue(stored, kScreens));
  // A single CueLeft value is not a complete rectangle, so nothing counts as stored yet.
  EXPECT_TRUE(settings.WriteInt("Options", "CueLeft", 1500));
  EXPECT_FALSE(WindowPlacement::ReadCue(settings).stored);
  EXPECT_TRUE(WindowPlacement::WriteCue(settings, {true, true, {1500, 100, 1900, 400}}));
  stored = WindowPlacement::ReadCue(settings);
  EXPECT_TRUE(stored.shown);
  // A rectangle already inside the right screen's work area is returned unchanged.
  EXPECT_EQ(WindowPlacement::RestoreCue(stored, kScreens), (PlacementRect{1500, 100, 1900, 400}));
  EXPECT_FALSE(WindowPlacement::RestoreCue(stored, {})) << "no screen known";
  // Off every screen, or too large: into the nearest work area; nothing to show: the default.
  const struct {
    PlacementRect stored;
    std::optional<PlacementRect> restored;
  } cases[] = {
      {{-900, 500, -500, 800}, PlacementRect{0, 30, 400, 330}},
      {{1300, 50, 2147483647, 2147483647}, PlacementRect{1280, 0, 3200, 1080}},
      {{100, 100, 600, 100}, std::nullopt},
      {{600, 400, 100, 100}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A 400x300 rectangle left of every screen moves to the left work area's corner. An oversized
    // one is cut to the right screen's whole work area. A zero-height or inside-out one gives
    // nullopt.
    EXPECT_EQ(WindowPlacement::RestoreCue({false, true, c.stored}, kScreens), c.restored) << c.stored.left;
  }
}

// --- Player panel ----------------------------------------------------------------------------------

TEST(PlayerPanelModelTest, VolumeSliderAndPlayLength) {
  struct Volume {
    int percent;
    int position;
  };
  // The slider runs backwards: 100% is position 0 and 0% is 65535. 50% gives 65535*50/100 =
  // 32767.5, rounded to 32768; 1% gives 64879.65, rounded to 64880.
  for (const Volume v : {Volume{100, 0}, Volume{0, 65535}, Volume{50, 32768}, Volume{1, 64880}}) {
    EXPECT_EQ(PlayerPanelModel::SliderPosition(v.percent), v.position) << v.percent;
  }
  struct Back {
    int position;
    std::optional<int> percent;
  };
  // The way back truncates: 32768 gives (65535-32768)*100/65535 = 49.99, so 49. A position past
  // 65535 is rejected with nullopt.
  for (const Back b : {Back{0, 100}, Back{65535, 0}, Back{32768, 49}, Back{65536, std::nullopt}}) {
    EXPECT_EQ(PlayerPanelModel::VolumeFromSlider(b.position), b.percent) << b.position;
  }
  struct Length {
    uint32_t start, end;
    bool notEmpty;
    uint32_t length;
  };
  const Length lengths[] = {
      {1000, 1000, false, PlayerPanelModel::kToEnd},  // a click plays to the end
      {1000, 1199, true, PlayerPanelModel::kToEnd},   // shorter than 200 ms
      {1000, 1200, true, 200},
      {0, 60000, true, 60000},
  };
  // A selection plays its own length only from 200 ms up. 199 ms and an empty click both play to
  // the end.
  for (const Length& l : lengths) EXPECT_EQ(PlayerPanelModel::PlayLength(l.start, l.end, l.notEmpty), l.length);
}

TEST(PlayerPanelModelTest, TextShowsSelectionsAndChangedSecondsOnly) {
  // The injected formatter marks its texts with "L", so the test can tell them from
  // PlayerPanelModel::LocalTime, which the selection's end uses.
  PlayerPanelModel model([](int64_t seconds) { return "L" + std::to_string(seconds); });
  const int64_t start = 1'800'000'000;
  model.SetEntryStart(start);
  model.ShowSelection(1499, 3'723'500);
  const std::string expectedEnd = PlayerPanelModel::LocalTime(start + 3724);
  // A selection from 1499 ms lasting 3723500 ms shows its start second, its end through LocalTime,
  // and its duration 3723 s as 01:02:03.
  EXPECT_EQ(model.GetText(), "L" + std::to_string(start + 1) + " - " + expectedEnd + " [ 01:02:03 ]");
  EXPECT_TRUE(model.ShowsSelection());
  // Showing a single value drops the selection text. ShowValue returns whether the shown text
  // changed: 2499 stays in the same second, 2500 does not.
  EXPECT_TRUE(model.ShowValue(2000));
  EXPECT_EQ(model.GetText(), "L" + std::to_string(start + 2));
  EXPECT_FALSE(model.ShowsSelection());
  EXPECT_FALSE(model.ShowValue(2499));  // the same second
  EXPECT_TRUE(model.ShowValue(2500));
  model.Clear();
  EXPECT_EQ(model.GetText(), "");
  // A time the C library cannot break down gives an empty text, not a fault.
  EXPECT_EQ(PlayerPanelModel::LocalTime(INT64_MAX / 2), "");
}

TEST(PlayerPanelModelTest, CaretRunsWithPlaybackAndGoesBackWhenItStops) {
  PlayerPanelModel model([](int64_t) { return std::string(); });
  model.SetEntryStart(1'800'000'000);
  // Playing from a caret at 5 s without a selection; the player counts from 40 s on.
  PlayerPanelModel::PollResult step = model.Poll(true, 5000, false, 0, 40000);
  EXPECT_TRUE(step.moveCaret);
  EXPECT_EQ(step.caret, 5000u);
  EXPECT_TRUE(step.showValue);
  step = model.Poll(true, 5000, false, 0, 41250);
  EXPECT_EQ(step.caret, 6250u);
  // With a selection the caret runs from its start.
  step = model.Poll(true, 6250, true, 10000, 42000);
  EXPECT_EQ(step.caret, 12000u);
  EXPECT_EQ(step.start, 10000u);
  EXPECT_EQ(step.elapsedMs, 2000u);
  // A played time below the base: the player started again (a click while playing plays from
  // there) and counts from 0.
  step = model.Poll(true, 12000, false, 0, 100);
  // The restarted count runs from the caret where playing began (5000), not from the 12000 passed
  // in, so 100 ms gives 5100.
  EXPECT_EQ(step.caret, 5100u);
  EXPECT_EQ(step.elapsedMs, 100u);
  step = model.Poll(true, 5100, false, 0, 700);
  EXPECT_EQ(step.caret, 5700u);
  // Stopped: back where the caret stood when playing began, and the base is dropped.
  step = model.Poll(false, 7000, false, 0, 43000);
  EXPECT_TRUE(step.moveCaret);
  EXPECT_EQ(step.caret, 5000u);
  EXPECT_TRUE(step.showSelection);
  EXPECT_FALSE(model.IsBaseCaptured());
}

TEST(PlayerPanelModelTest, ElapsedAndRemainingTimeOfWhatPlays) {
  const struct {
    uint32_t elapsed, remaining;
    const char* text;
  } times[] = {
      {12430, 47570, "00:12.4 / -00:47.6"},  // the tenths add up to the length
      {0, 60000, "00:00.0 / -01:00.0"},
      {59999, 1, "00:59.9 / -00:00.1"},
      {3723456, 0, "62:03.4 / -00:00.0"},  // minutes run on past the hour
  };
  // Elapsed time is cut to tenths while remaining time is rounded up, so the shown tenths always
  // add up to the whole length. For example, 12430 and 47570 show as 12.4 and 47.6, which make
  // 60.0.
  for (const auto& t : times) EXPECT_EQ(PlayerPanelModel::PlayTimes(t.elapsed, t.remaining), t.text);
  // Played as a selection it ends with the selection; a click or a short selection plays on to
  // the entry's end.
  EXPECT_EQ(PlayerPanelModel::PlayEnd(1000, 5000, true, 60000), 5000u);
  EXPECT_EQ(PlayerPanelModel::PlayEnd(1000, 1100, true, 60000), 60000u);
  EXPECT_EQ(PlayerPanelModel::PlayEnd(1000, 1000, false, 60000), 60000u);
}

// Cleared (the list emptied), the waveform still holds the old entry's caret and selection: no
// tick, selection or position may bring the old entry's times back until an entry is shown.
TEST(PlayerPanelModelTest, ClearedTextStaysEmptyUntilTheNextEntry) {
  PlayerPanelModel model([](int64_t seconds) { return "L" + std::to_string(seconds); });
  model.SetEntryStart(1'800'000'000);
  ASSERT_TRUE(model.ShowSelection(1000, 5000));
  (void)model.Poll(true, 1000, true, 1000, 500);  // playing when the list was cleared
  model.Clear();
  // After Clear, neither a running nor a stopping poll may move the caret or show text, whatever
  // the waveform still reports.
  for (const bool playing : {false, true, false}) {
    const PlayerPanelModel::PollResult step = model.Poll(playing, 1000, true, 1000, 900);
    EXPECT_FALSE(step.moveCaret || step.showValue || step.showSelection) << playing;
  }
  // Direct calls are refused too, returning false and leaving the text empty.
  EXPECT_FALSE(model.ShowSelection(1000, 5000));
  EXPECT_FALSE(model.ShowValue(3000));
  EXPECT_EQ(model.GetText(), "");
  EXPECT_FALSE(model.ShowsSelection());

  // A new entry start lifts the cleared state: the first stopped poll asks for the selection
  // again, and values show against the new start.
  model.SetEntryStart(1'900'000'000);
  EXPECT_TRUE(model.Poll(false, 0, false, 0, 0).showSelection);
  EXPECT_TRUE(model.ShowValue(0));
  EXPECT_EQ(model.GetText(), "L1900000000");
}

// --- Segment list selection -------------------------------------------------------------------------

TEST(SegmentListSelectionTest, TellsTheDocumentOncePerSettledRow) {
  SegmentListSelection selection;
  using N = SegmentListSelection::Notice;
  // Settle reports a row only when it differs from the last one. -1, meaning no row, gives kNone.
  EXPECT_EQ(selection.Settle(3), N::kRow);
  EXPECT_EQ(selection.Settle(3), N::kNothing);  // re-selected, or a rebuild kept the index
  EXPECT_EQ(selection.Settle(-1), N::kNone);
  EXPECT_EQ(selection.Settle(0), N::kRow);
  // Mark records a row the document chose itself, so settling on it later sends no notice back.
  selection.Mark(5);  // the document's own choice
  EXPECT_EQ(selection.Settle(5), N::kNothing);
  // Clear forgets the last row, so settling on 0 again counts as a change.
  selection.Clear();  // everything cleared: row 0 is news again
  EXPECT_EQ(selection.Settle(0), N::kRow);
}

TEST(SegmentListSelectionTest, UpAndDownStayInsideTheList) {
  struct Case {
    bool down;
    int selected, rows;
    std::optional<int> next;
  };
  // Down from no selection goes to row 0, and Up from no selection goes nowhere. Moving past
  // either end, or any move in an empty list, gives nullopt.
  const Case cases[] = {
      {true, -1, 4, 0},  {true, 2, 4, 3}, {true, 3, 4, std::nullopt}, {true, -1, 0, std::nullopt},
      {false, -1, 4, std::nullopt}, {false, 0, 4, std::nullopt}, {false, 3, 4, 2},
  };
  for (const Case& c : cases) {
    SegmentListSelection selection;
    const std::optional<int> next = c.down ? selection.Down(c.selected, c.rows) : selection.Up(c.selected, c.rows);
    EXPECT_EQ(next, c.next) << (c.down ? "down from " : "up from ") << c.selected;
    // A move also becomes the last settled row, so settling on it afterwards stays silent.
    if (next) {
      EXPECT_EQ(selection.GetLast(), *next);
      EXPECT_EQ(selection.Settle(*next), SegmentListSelection::Notice::kNothing);
    }
  }
}

}  // namespace
