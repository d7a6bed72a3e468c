// The player's windows against the logger server simulator on loopback: Connect through the
// login dialog and the Open Archive dialog lists the archive, a connection-state file opens
// the archive, the segment list shows the filtered rows and "Ready", a selected row
// shows in the player panel, Play and Stop follow the hints, Ctrl+D and a double-click add to
// the cue list, the waveform builds the entry to play, the status dialog disables the windows
// and its Cancel reaches the document, both windows' placement survives a restart, and "Go to
// date and time" selects the row of a moment with the caret on it, a link to the caret's moment
// goes to the clipboard and a link from a later start opens at its moment; the cue list's audio
// is saved to the file the file dialog was answered with.
// Sound goes to the null device.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTableView>
#include <QTest>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <functional>
#include <memory>

#include "archivefile/CKestruneFileReader.h"
#include "foundation/ISettings.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/DateRange.h"
#include "session/MomentLink.h"
#include "tests/session/DocumentHarness.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CBmpButton.h"
#include "ui/CCueListDlg.h"
#include "ui/CKestrunePlay5View.h"
#include "ui/CLoginDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CMyEditView.h"
#include "ui/COpenArchiveDlg.h"
#include "ui/CStatusDlg.h"
#include "ui/CWaveCtrl.h"
#include "ui/GoToMomentDlg.h"
#include "ui/PlayerPanelTimers.h"
#include "ui/PlayerWindows.h"
#include "ui/QtDocumentHost.h"
#include "ui/QtMainLoop.h"
#include "ui/SegmentTableModel.h"

using namespace kestrune;

namespace {

using uitest::kWaitMs;

class PlayerWindowsTest : public testing::Test {
 protected:
  PlayerWindowsTest() : scratch_("player-windows") {
    setenv("KESTRUNE_SOUND", "null", 1);
    configHome_ = scratch_.Path("config");
  }

  // The archive "Studio" between 10:00 and 11:00 on December 1-6: 3 of its 6 segments.
  std::string SaveConnectionFile() {
    sim_ = archives_.Start();
    const std::string apcf = scratch_.Path("studio.apcf");
    const testsupport::ToolRun run = testsupport::RunTool(
        scratch_,
        {testsupport::KestruneCli(), "index", "--server", documenttest::Address(sim_->Port()), "--user", "operator",
         "--password", "secret", "--archive", "Studio", "--dates", "2026-12-01", "2026-12-06", "--time",
         "10:00:00-11:00:00", "--save-state", apcf},
        {}, "XDG_CONFIG_HOME=" + testsupport::ShellQuote(configHome_));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return apcf;
  }

  void Start(std::vector<std::string> args = {}) {
    player_ = std::make_unique<PlayerWindows>(configHome_);
    ASSERT_TRUE(player_->Init(args));
    player_->Show(false);
    QApplication::setActiveWindow(Frame());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
  }

  void StartOnStudio() {
    Start({SaveConnectionFile()});
    ASSERT_TRUE(QTest::qWaitFor([this] { return Table()->model()->rowCount() == 3; }, kWaitMs));
  }

  CMainFrame* Frame() const { return player_->Frame(); }
  CKestrunePlay5Doc* Doc() const { return player_->Document(); }
  QTableView* Table() const { return Frame()->SegmentList()->Table(); }
  CMyEditView* Panel() const { return Frame()->PlayerPanel(); }

  void ClickRow(int row, bool twice = false) {
    const QRect cell = Table()->visualRect(Table()->model()->index(row, 2));
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {}, cell.center());
    if (twice) QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // Clicks row `row` and waits until the document has it.
  void SelectRow(int row) {
    ClickRow(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Doc()->GetSegmentSelection() == Doc()->GetEntry(row); }, kWaitMs));
    // The panel takes the user's selections once the entry it was shown has settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Panel()->Timers()->EntryPending(); }, kWaitMs));
  }

  testsupport::ScratchDir scratch_;
  documenttest::SimArchives archives_;
  std::unique_ptr<simtest::SimProcess> sim_;
  std::string configHome_;
  std::unique_ptr<PlayerWindows> player_;
};

TEST_F(PlayerWindowsTest, ConnectionFileOpensTheArchiveWithTheFilteredRowsAndReady) {
  StartOnStudio();
  EXPECT_TRUE(QTest::qWaitFor([this] { return Frame()->StatusText() == "Ready (3 of 6 segments)"; }, kWaitMs))
      << Frame()->StatusText().toStdString();
  EXPECT_TRUE(Frame()->windowTitle().endsWith(" - Studio - Kestrune/Quintarel Archive Player"))
      << Frame()->windowTitle().toStdString();
  const QAbstractItemModel* rows = Table()->model();
  QStringList headers;
  for (int column = 0; column < rows->columnCount(); ++column) {
    headers << rows->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  EXPECT_EQ(headers.join(','), "Skim,Day,Date,Time,Duration,Notes");
  QStringList first;
  for (int column = 0; column < 5; ++column) first << rows->index(0, column).data().toString();
  // Dates in the locale's short form.
  const QString shortDate = QLocale::system().toString(QDate(2026, 12, 1), QLocale::ShortFormat);
  EXPECT_EQ(first.join(','), "No,Tue," + shortDate + ",10:30:00 s,00:00:06");
  EXPECT_EQ(rows->index(2, 2).data().toString(), QLocale::system().toString(QDate(2026, 12, 5), QLocale::ShortFormat));
  EXPECT_FALSE(rows->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(Table()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  uitest::SaveShot(*Frame(), QStringLiteral("main-window-index"));
}

TEST_F(PlayerWindowsTest, SelectedRowShowsInThePanelAndPlayAndStopFollowTheHints) {
  StartOnStudio();
  EXPECT_FALSE(Panel()->PlayButton()->isEnabled());
  SelectRow(1);
  EXPECT_TRUE(Panel()->Wave()->isEnabled());
  EXPECT_TRUE(Panel()->PlayButton()->isEnabled());
  EXPECT_FALSE(Panel()->StopButton()->isEnabled());
  EXPECT_FALSE(Panel()->LoopButton()->isEnabled());
  EXPECT_EQ(Panel()->Wave()->Model().RangeEnd(), Doc()->GetEntry(1)->GetLength());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Panel()->PositionText()->text().isEmpty(); }, kWaitMs));

  QTest::mouseClick(Panel()->PlayButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Panel()->IsPlaying(); }, kWaitMs));
  EXPECT_FALSE(Panel()->PlayButton()->isEnabled());
  EXPECT_TRUE(Panel()->StopButton()->isEnabled());
  Frame()->UpdateCommands();
  EXPECT_TRUE(Frame()->CommandAction(MainCommandTable::kStop)->isEnabled());
  EXPECT_FALSE(Frame()->CommandAction(MainCommandTable::kPlay)->isEnabled());

  QTest::mouseClick(Panel()->StopButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Panel()->IsPlaying(); }, kWaitMs));
  EXPECT_TRUE(Panel()->PlayButton()->isEnabled());
  EXPECT_FALSE(Panel()->StopButton()->isEnabled());
  EXPECT_TRUE(Doc()->IsIdle());
}

TEST_F(PlayerWindowsTest, CtrlDAndDoubleClickAddTheSelectedRowOnlyFromTheList) {
  StartOnStudio();
  SelectRow(0);
  ASSERT_EQ(Frame()->ActivePane(), Pane::kSegmentList);
  Frame()->UpdateCommands();
  QTest::keyClick(Frame(), Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(Doc()->GetCueList().GetCount(), 1u);
  const CLoggerSegmentEntry* added = Doc()->GetCueList().GetEntry(0);
  EXPECT_EQ(added->GetParent(), Doc()->GetEntry(0));
  EXPECT_EQ(added->GetLength(), Doc()->GetEntry(0)->GetLength());

  // The same key in the player panel does nothing; the clipboard keys do nothing anywhere.
  QTest::mouseClick(Panel()->PositionText(), Qt::LeftButton);
  ASSERT_EQ(Frame()->ActivePane(), Pane::kPlayerPanel);
  Frame()->UpdateCommands();
  QTest::keyClick(Frame(), Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(Frame(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(Frame(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Doc()->GetCueList().GetCount(), 1u);

  // F6 goes back to the list; a double-click on a row adds it too.
  QTest::keyClick(Frame(), Qt::Key_F6);
  EXPECT_EQ(Frame()->ActivePane(), Pane::kSegmentList);
  ClickRow(2, true);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Doc()->GetCueList().GetCount() == 2; }, kWaitMs));
  EXPECT_EQ(Doc()->GetCueList().GetEntry(1)->GetParent(), Doc()->GetEntry(2));
}

TEST_F(PlayerWindowsTest, UpAndDownStepThroughTheRowsAndTellTheDocument) {
  StartOnStudio();
  Table()->setFocus(Qt::TabFocusReason);
  Frame()->UpdateCommands();
  QTest::keyClick(Frame(), Qt::Key_Up);  // nothing selected: nothing happens
  EXPECT_EQ(Doc()->GetSegmentSelection(), nullptr);
  QTest::keyClick(Frame(), Qt::Key_Down);
  EXPECT_EQ(Doc()->GetSegmentSelection(), Doc()->GetEntry(0));
  QTest::keyClick(Frame(), Qt::Key_Down);
  QTest::keyClick(Frame(), Qt::Key_Down);
  QTest::keyClick(Frame(), Qt::Key_Down);  // past the last row: stays
  EXPECT_EQ(Doc()->GetSegmentSelection(), Doc()->GetEntry(2));
  EXPECT_EQ(Frame()->SegmentList()->SelectedRow(), 2);
  QTest::keyClick(Frame(), Qt::Key_Up);
  EXPECT_EQ(Doc()->GetSegmentSelection(), Doc()->GetEntry(1));
}

TEST_F(PlayerWindowsTest, WaveformClickDragAndDoubleClickBuildTheEntryToPlay) {
  StartOnStudio();
  SelectRow(0);
  CWaveCtrl* wave = Panel()->Wave();
  const uint32_t length = Doc()->GetEntry(0)->GetLength();
  const int y = wave->height() / 2;
  const int a = wave->width() / 4;
  const int b = wave->width() / 2;
  // A drag selects a stretch: the text shows it and Add is enabled; 200 ms later it is the
  // entry to play.
  QTest::mousePress(wave, Qt::LeftButton, {}, QPoint(a, y));
  QTest::mouseMove(wave, QPoint((a + b) / 2, y));
  QTest::mouseMove(wave, QPoint(b, y));
  QTest::mouseRelease(wave, Qt::LeftButton, {}, QPoint(b, y));
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_TRUE(wave->GetSelection(start, end));
  EXPECT_TRUE(Panel()->PositionText()->text().contains(" - "));
  EXPECT_TRUE(Panel()->PositionText()->text().endsWith(" ]"));
  EXPECT_TRUE(Panel()->AddButton()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panel()->PlayEntry() != nullptr; }, kWaitMs));
  EXPECT_EQ(Panel()->PlayEntry()->GetRelativeOffset(), start);
  EXPECT_EQ(Panel()->PlayEntry()->GetLength(), end - start);
  EXPECT_EQ(Doc()->GetPanelSelection(), Panel()->PlayEntry());

  // Add puts the selection into the cue list.
  QTest::mouseClick(Panel()->AddButton(), Qt::LeftButton);
  ASSERT_EQ(Doc()->GetCueList().GetCount(), 1u);
  EXPECT_EQ(Doc()->GetCueList().GetEntry(0)->GetLength(), end - start);

  // A plain click plays from there to the end of the entry.
  QTest::mouseClick(wave, Qt::LeftButton, {}, QPoint(a, y));
  EXPECT_FALSE(wave->GetSelection(start, end));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panel()->PlayEntry()->GetLength() == length - start; }, kWaitMs))
      << Panel()->PlayEntry()->GetLength();
  EXPECT_FALSE(Panel()->AddButton()->isEnabled());

  // A double-click selects the whole entry.
  QTest::mouseDClick(wave, Qt::LeftButton, {}, QPoint(b, y));
  ASSERT_TRUE(wave->GetSelection(start, end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, length);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panel()->PlayEntry()->GetLength() == length; }, kWaitMs));
  EXPECT_EQ(Panel()->PlayEntry()->GetRelativeOffset(), 0u);
  uitest::SaveShot(*Frame(), QStringLiteral("main-window-selection"));
}

TEST_F(PlayerWindowsTest, PlayingShowsTheSoundThePlayheadAndTheTimesAndAClickPlaysFromThere) {
  StartOnStudio();
  SelectRow(1);
  CWaveCtrl* wave = Panel()->Wave();
  ASSERT_NE(wave->Model().Envelope(), nullptr);
  EXPECT_EQ(wave->Model().Envelope()->KnownCount(), 0u) << "a server's entry not played yet";
  QTest::mouseClick(Panel()->PlayButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panel()->IsPlaying() && wave->Model().PlayheadX().has_value(); }, kWaitMs));
  // The envelope fills in as the audio streams by; the times run beside the date and time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return wave->Model().Envelope()->KnownCount() >= 10; }, kWaitMs));
  const QRegularExpression times(QStringLiteral(R"(^00:0\d\.\d / -00:0\d\.\d$)"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return times.match(Panel()->PlayTimesText()->text()).hasMatch(); }, kWaitMs))
      << Panel()->PlayTimesText()->text().toStdString();

  // A click plays from there at once, without waiting for the selection to settle.
  const int x = wave->contentsRect().width() * 3 / 4;
  QTest::mouseClick(wave, Qt::LeftButton, {}, QPoint(wave->contentsRect().left() + x, wave->height() / 2));
  ASSERT_NE(Panel()->PlayEntry(), nullptr);
  EXPECT_EQ(Panel()->PlayEntry()->GetRelativeOffset(), wave->PixelToValue(x));
  EXPECT_EQ(Doc()->GetPanelSelection(), Panel()->PlayEntry());
  EXPECT_FALSE(Panel()->Timers()->SelectionPending());
  ASSERT_TRUE(QTest::qWaitFor([&] { return wave->Model().PlayheadX().value_or(0) > x; }, kWaitMs));
  EXPECT_TRUE(Panel()->IsPlaying());

  QTest::mouseClick(Panel()->StopButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Panel()->IsPlaying(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wave->Model().PlayheadX().has_value(); }, kWaitMs));
  EXPECT_EQ(Panel()->PlayTimesText()->text(), QString());
}

TEST_F(PlayerWindowsTest, StatusDialogDisablesTheWindowsAndItsCancelReachesTheDocument) {
  Start();
  QtDocumentHost& host = player_->Host();
  CStatusDlg* status = host.StatusDialog();
  ASSERT_NE(status, nullptr);
  host.ShowStatus("Retrieving archive index...");
  EXPECT_TRUE(status->isVisible());
  EXPECT_FALSE(Frame()->isEnabled());
  EXPECT_FALSE(Frame()->CueList()->isEnabled());
  EXPECT_TRUE(status->CancelButton()->isEnabled());
  EXPECT_EQ(status->Text(), "Retrieving archive index...");
  // The window manager's close button on the disabled window does nothing.
  EXPECT_FALSE(Frame()->close());
  EXPECT_TRUE(Frame()->isVisible());
  // The cue list window brought to the front: the dialog comes back above it.
  Frame()->CueList()->Show();
  Frame()->CueList()->activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([status] { return QApplication::activeWindow() == status; }, kWaitMs));
  // A later start meanwhile waits for the dialog, and is answered once it has gone.
  const std::string text = scratch_.Write("notes.ap3", "just some text\n");
  uitest::BoxAnswerer boxes;
  player_->HandleCommandLine({QString::fromStdString(text)});
  EXPECT_EQ(player_->WaitingCommandLines(), 1);
  EXPECT_TRUE(boxes.texts.isEmpty());

  QTest::mouseClick(status->CancelButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Doc()->GetCancelCount() == 1; }, kWaitMs));
  EXPECT_TRUE(status->isVisible());  // only the document hides it
  uitest::SaveShot(*status, QStringLiteral("status-dialog"));

  // A save's progress line under its text: the dialog is tall enough for both lines (inside
  // its 10 px margins), and back to its height with one line.
  const int oneLine = status->height();
  host.ShowStatus("Saving to /home/user/Desktop/cue.ap3...\nEntry 2 of 5, 1.4 MB written");
  EXPECT_EQ(status->Text(), "Saving to /home/user/Desktop/cue.ap3...\nEntry 2 of 5, 1.4 MB written");
  EXPECT_GE(status->height(), 2 * status->fontMetrics().lineSpacing() + 20);
  EXPECT_GE(status->height(), status->sizeHint().height());
  uitest::SaveShot(*status, QStringLiteral("status-dialog-progress"));
  host.ShowStatus("Sending email message...");
  EXPECT_EQ(status->height(), oneLine);
  host.HideStatus();
  EXPECT_FALSE(status->isVisible());
  EXPECT_TRUE(Frame()->isEnabled());
  EXPECT_TRUE(Frame()->CueList()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&boxes] { return boxes.texts.size() == 1; }, kWaitMs));
  EXPECT_EQ(boxes.texts[0].toStdString(), "Unable to open file " + text + "! Not recognized as a Kestrune file.");
  EXPECT_EQ(player_->WaitingCommandLines(), 0);
}

TEST_F(PlayerWindowsTest, BothWindowsPlacementSurvivesARestart) {
  Start();
  const QRect frameRect(60, 70, 700, 500);
  Frame()->setGeometry(frameRect);
  Frame()->CueList()->Show();
  const QRect cueRect(300, 200, 420, 260);
  Frame()->CueList()->setGeometry(cueRect);
  ASSERT_TRUE(Frame()->close());
  player_.reset();

  Start();
  EXPECT_EQ(Frame()->geometry(), frameRect);
  EXPECT_TRUE(Frame()->CueList()->IsShown());
  EXPECT_EQ(Frame()->CueList()->geometry(), cueRect);
  Frame()->CueList()->Hide();
  ASSERT_TRUE(Frame()->close());
  player_.reset();

  Start();
  EXPECT_FALSE(Frame()->CueList()->IsShown());
}

// A first start opens at two thirds of the screen, centred, with room for the panel; the bar
// between the list and the panel can be dragged, the panel keeps its height as the window
// changes size, and a restart keeps where the bar was left.
TEST_F(PlayerWindowsTest, FirstStartHasRoomAndTheDraggedPanelHeightIsKept) {
  Start();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(Frame()->geometry().size(), QSize(work.width() * 2 / 3, work.height() * 2 / 3));
  EXPECT_EQ(Frame()->geometry().center(), work.center());
  EXPECT_GE(Panel()->height(), 140);
  EXPECT_GT(Panel()->Wave()->height(), Panel()->height() / 2);  // the waveform grows with the panel

  QSplitterHandle* bar = Frame()->Splitter()->handle(1);
  ASSERT_TRUE(bar->isEnabled());
  const int before = Panel()->height();
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 2));
  QTest::mouseMove(bar, QPoint(bar->width() / 2, -58));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, -58));
  QApplication::processEvents();
  const int dragged = Panel()->height();
  EXPECT_EQ(dragged, before + 60);
  Frame()->resize(Frame()->width(), Frame()->height() - 50);
  QApplication::processEvents();
  EXPECT_EQ(Panel()->height(), dragged);
  EXPECT_GT(Frame()->SegmentList()->height(), 10);

  ASSERT_TRUE(Frame()->close());
  player_.reset();
  Start();
  EXPECT_EQ(Panel()->height(), dragged);
  const QStringList tips = {Panel()->AddButton()->toolTip(), Panel()->LoopButton()->toolTip(),
                            Panel()->PlayButton()->toolTip(), Panel()->StopButton()->toolTip()};
  EXPECT_EQ(tips.join('|'), "Add selection to cue list|Enable/disable looped audio playback|Play|Stop playback");
}

// Emptying the list clears the panel for good: the 50 ms poll must not bring the old entry's
// selection text (or the Add button) back from what the waveform still holds, and the status
// bar no longer counts rows that have gone.
TEST_F(PlayerWindowsTest, ClearedListLeavesThePanelAndTheStatusBarEmpty) {
  StartOnStudio();
  SelectRow(0);
  CWaveCtrl* wave = Panel()->Wave();
  const int y = wave->height() / 2;
  QTest::mousePress(wave, Qt::LeftButton, {}, QPoint(wave->width() / 4, y));
  QTest::mouseMove(wave, QPoint(wave->width() / 2, y));
  QTest::mouseRelease(wave, Qt::LeftButton, {}, QPoint(wave->width() / 2, y));
  ASSERT_TRUE(Panel()->AddButton()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([this] { return Frame()->StatusText() == "Ready (3 of 6 segments)"; }, kWaitMs));

  {
    uitest::BoxAnswerer boxes(QMessageBox::Yes);
    ASSERT_TRUE(Frame()->Execute(MainCommandTable::kClearAllEntries));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Clear all entries?")});
  }
  ASSERT_EQ(Table()->model()->rowCount(), 0);
  QSignalSpy ticks(Panel()->Timers(), &PlayerPanelTimers::pollTick);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 3 && !Panel()->Timers()->EntryPending(); }, kWaitMs));
  EXPECT_EQ(Panel()->PositionText()->text(), QString());
  EXPECT_FALSE(Panel()->AddButton()->isEnabled());
  EXPECT_FALSE(Panel()->PlayButton()->isEnabled());
  EXPECT_FALSE(wave->isEnabled());
  EXPECT_EQ(Frame()->StatusText(), "Ready");
  uitest::SaveShot(*Frame(), QStringLiteral("main-window-cleared"));
}

// A file handed over by a later start gets the answers a file named at start-up gets.
TEST_F(PlayerWindowsTest, ALaterStartsFileIsAnsweredAsAtStartUp) {
  Start();
  const std::string text = scratch_.Write("notes.ap3", "just some text\n");
  const std::string gone = scratch_.Path("gone.ap3");
  uitest::BoxAnswerer boxes;
  player_->HandleCommandLine({QString::fromStdString(text)});
  player_->HandleCommandLine({QStringLiteral("/u=operator"), QString::fromStdString(gone)});
  EXPECT_EQ(boxes.texts.join('\n').toStdString(), "Unable to open file " + text +
                                                      "! Not recognized as a Kestrune file.\nFile " + gone +
                                                      " was not found! Please check the file name and try again.");
  EXPECT_EQ(Frame()->windowTitle().toStdString(), "<Not connected> - Kestrune/Quintarel Archive Player");
}

// A later start while any modal window is up (here the About box) waits for it, with the
// starts that follow, and they are answered in order once it has gone.
TEST_F(PlayerWindowsTest, ALaterStartWaitsForAModalWindow) {
  Start();
  const std::string text = scratch_.Write("notes.ap3", "just some text\n");
  const std::string gone = scratch_.Path("gone.ap3");
  uitest::BoxAnswerer boxes;
  int waiting = -1;
  QStringList answeredMeanwhile{QStringLiteral("(the About box never came)")};
  QTimer::singleShot(0, Frame(), [&] {
    QWidget* about = QApplication::activeModalWidget();
    if (about == nullptr) return;
    player_->HandleCommandLine({QString::fromStdString(text)});
    player_->HandleCommandLine({QStringLiteral("/u=operator"), QString::fromStdString(gone)});
    waiting = player_->WaitingCommandLines();
    answeredMeanwhile = boxes.texts;
    about->close();
  });
  ASSERT_TRUE(Frame()->Execute(MainCommandTable::kAbout));
  EXPECT_EQ(waiting, 2);
  EXPECT_TRUE(answeredMeanwhile.isEmpty()) << answeredMeanwhile.join('\n').toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&boxes] { return boxes.texts.size() == 2; }, kWaitMs));
  EXPECT_EQ(boxes.texts.join('\n').toStdString(), "Unable to open file " + text +
                                                      "! Not recognized as a Kestrune file.\nFile " + gone +
                                                      " was not found! Please check the file name and try again.");
  EXPECT_EQ(player_->WaitingCommandLines(), 0);
}

// Stored places from another screen, or edited by hand: both windows open inside the screen's
// free area, never larger than it; a rectangle without size gives the default place.
TEST_F(PlayerWindowsTest, StoredPlacementsAreKeptInsideTheScreen) {
  Start();
  const QRect free = Frame()->screen()->availableGeometry();
  // Inside it, but for the window frame some platforms add around the client area.
  const auto inside = [&free](const QRect& window) {
    return window.width() <= free.width() && window.height() <= free.height() && free.contains(window.topLeft());
  };
  // Into the running player's profile (each player has its own store object).
  const auto store = [](const char* prefix, int left, int top, int right, int bottom) {
    ISettings& settings = AppSettings();
    const std::string p = prefix;
    ASSERT_TRUE(settings.WriteInt("Options", (p + "Left").c_str(), left));
    ASSERT_TRUE(settings.WriteInt("Options", (p + "Top").c_str(), top));
    ASSERT_TRUE(settings.WriteInt("Options", (p + "Right").c_str(), right));
    ASSERT_TRUE(settings.WriteInt("Options", (p + "Bottom").c_str(), bottom));
  };
  ASSERT_TRUE(AppSettings().WriteInt("Options", "Show", 1));
  store("", 0, 0, 2147483647, 2147483647);
  store("Cue", 40, 40, 10000, 8000);
  player_.reset();

  Start();
  EXPECT_TRUE(inside(Frame()->geometry()));
  EXPECT_TRUE(inside(Frame()->CueList()->geometry()));
  uitest::SaveShot(*Frame(), QStringLiteral("main-window-clamped"));

  store("", 300, 200, 100, 100);
  store("Cue", 500, 500, 500, 900);
  player_.reset();
  Start();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(Frame()->size(), QSize(work.width() * 2 / 3, work.height() * 2 / 3)) << "the default size";
  EXPECT_GT(Frame()->CueList()->width(), 0);
  EXPECT_NE(Frame()->CueList()->pos(), QPoint(500, 500)) << "the default place";
}

TEST(QtMainLoopTest, EventsRunInPostingOrderAndWakeUpsAreCoalesced) {
  Client2MsgQueue queue{0, Client2MsgQueue::kNoLimit};
  ASSERT_TRUE(queue.Open());
  QtMainLoop loop(queue);
  std::vector<std::string> seen;
  loop.PostDocEvent(3, 1);
  loop.PostTask([&] { seen.push_back("task"); });
  loop.PostDocEvent(6, 0);
  MemorySettings settings;
  SetAppSettings(&settings);
  ClientDispatcher dispatcher;
  KestruneRPCCli client(dispatcher);
  Client2MsgQueue docQueue{0, Client2MsgQueue::kNoLimit};
  QtMainLoop docLoop(docQueue);
  QtDocumentHost host(docLoop);
  CKestrunePlay5Doc doc(host, dispatcher, client);
  loop.SetDocument(&doc, [&](int code, intptr_t argument) {
    seen.push_back(std::to_string(code) + ":" + std::to_string(argument));
  });
  for (int i = 0; i < 5; ++i) loop.PostClientNotification();
  QApplication::processEvents();
  EXPECT_EQ(seen, (std::vector<std::string>{"3:1", "task", "6:0"}));
  // SetDocument's own wake-up and the five above: one drain.
  EXPECT_EQ(loop.GetDrainCount(), 1u);
  loop.PostClientNotification();
  QApplication::processEvents();
  EXPECT_EQ(loop.GetDrainCount(), 2u);
  loop.SetDocument(nullptr, {});
  SetAppSettings(nullptr);
}

}  // namespace

namespace {

// Answers every dialog that shows while it lives with `answer`, once the dialog runs.
class DialogAnswerer : public QObject {
 public:
  explicit DialogAnswerer(std::function<void(QDialog&)> answer) : answer_(std::move(answer)) {
    qApp->installEventFilter(this);
  }
  ~DialogAnswerer() override { qApp->removeEventFilter(this); }
  QStringList shown;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog != nullptr && event->type() == QEvent::Show) {
      shown << dialog->metaObject()->className();
      QTimer::singleShot(0, dialog, [this, dialog] { answer_(*dialog); });
    }
    return false;
  }

 private:
  std::function<void(QDialog&)> answer_;
};

TEST_F(PlayerWindowsTest, ConnectThroughTheLoginDialogThenOpenArchiveShowsTheFilteredRows) {
  sim_ = archives_.Start();
  const QString server = QString::fromStdString(documenttest::Address(sim_->Port()));
  DialogAnswerer answerer([&server](QDialog& dialog) {
    if (auto* login = qobject_cast<CLoginDlg*>(&dialog)) {
      login->ServerBox()->setEditText(server);
      login->UserEdit()->setText(QStringLiteral("operator"));
      login->PasswordEdit()->setText(QStringLiteral("secret"));
      login->accept();
    } else if (auto* open = qobject_cast<COpenArchiveDlg*>(&dialog)) {
      open->ArchiveBox()->setCurrentText(QStringLiteral("Studio"));
      open->RangeBox()->setCurrentText(QStringLiteral("Selected dates..."));
      open->FirstDateEdit()->setDate(QDate(2026, 12, 1));
      open->LastDateEdit()->setDate(QDate(2026, 12, 6));
      open->FromTimeEdit()->setTime(QTime(10, 0, 0));
      open->ToTimeEdit()->setTime(QTime(11, 0, 0));
      open->accept();
    }
  });
  Start();
  ASSERT_TRUE(Frame()->Execute(MainCommandTable::kConnect));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Table()->model()->rowCount() == 3; }, kWaitMs))
      << answerer.shown.join(',').toStdString();
  EXPECT_TRUE(QTest::qWaitFor([this] { return Frame()->StatusText() == "Ready (3 of 6 segments)"; }, kWaitMs))
      << Frame()->StatusText().toStdString();
  EXPECT_EQ(answerer.shown.filter(QStringLiteral("CLoginDlg")).size(), 1);
  EXPECT_EQ(answerer.shown.filter(QStringLiteral("COpenArchiveDlg")).size(), 1);
  EXPECT_EQ(Table()->model()->index(0, 2).data().toString(),
            QLocale::system().toString(QDate(2026, 12, 1), QLocale::ShortFormat));
}

// Answers the next file dialog with `path`.
void AnswerFileDialog(const std::string& path) {
  QTimer::singleShot(0, [path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept is protected
  });
}

TEST_F(PlayerWindowsTest, SaveCueListAudioAsGoesThroughTheFileDialogAndWritesTheFile) {
  StartOnStudio();
  SelectRow(0);
  QTest::keyClick(Frame(), Qt::Key_D, Qt::ControlModifier);
  SelectRow(2);
  QTest::keyClick(Frame(), Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(Doc()->GetCueList().GetCount(), 2u);

  const std::string path = scratch_.Path("two.ap3");
  AnswerFileDialog(path);
  ASSERT_TRUE(Frame()->Execute(MainCommandTable::kSaveCueListAudio));
  EXPECT_EQ(Frame()->StatusText().toStdString(), "Saving to " + path + "...");
  EXPECT_FALSE(Frame()->isEnabled()) << "the status dialog is up";
  ASSERT_TRUE(QTest::qWaitFor([this] { return Doc()->IsIdle() && Frame()->isEnabled(); }, kWaitMs));
  CKestruneFileReader saved;
  ASSERT_TRUE(saved.Open(path)) << saved.ErrorString();
  EXPECT_EQ(saved.GetCount(), 2);
}

// Answers the next "Go to date and time" dialog with `seconds`.
void AnswerGoTo(int64_t seconds) {
  QTimer::singleShot(0, [seconds] {
    auto* dialog = qobject_cast<GoToMomentDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->SetMoment(seconds);
    uitest::SaveShot(*dialog, QStringLiteral("dialog-go-to"));
    dialog->accept();
  });
}

TEST_F(PlayerWindowsTest, GoToDateAndTimeSelectsTheRowAndPlacesTheCaret) {
  StartOnStudio();
  Frame()->UpdateCommands();
  ASSERT_TRUE(Frame()->CommandAction(MainCommandTable::kGoToMoment)->isEnabled());
  const CLoggerSegmentEntry* second = Doc()->GetEntry(1);
  const int64_t start = second->GetStartTime().GetTimeT();

  AnswerGoTo(start + 4);
  ASSERT_TRUE(Frame()->Execute(MainCommandTable::kGoToMoment));
  EXPECT_EQ(Doc()->GetSegmentSelection(), second);
  EXPECT_EQ(Table()->selectionModel()->selectedRows().value(0).row(), 1);
  // The caret and the entry to play sit on the pixel of the moment.
  const double perPixel = static_cast<double>(second->GetLength()) / Panel()->Wave()->width();
  EXPECT_NEAR(Panel()->Wave()->GetCursorValue(), 4000.0, perPixel + 1);
  ASSERT_NE(Panel()->PlayEntry(), nullptr);
  EXPECT_EQ(Panel()->PlayEntry()->GetRelativeOffset(), Panel()->Wave()->GetCursorValue());
  // The list's own selection settles (50 ms) before the panel's entry timer ends (100 ms, started
  // after it): neither takes the caret back to the start.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Panel()->Timers()->EntryPending(); }, kWaitMs));
  EXPECT_EQ(Doc()->GetSegmentSelection(), second);
  EXPECT_NEAR(Panel()->PlayEntry()->GetRelativeOffset(), 4000.0, perPixel + 1);

  // A moment no row holds: a box says so and nothing changes.
  uitest::BoxAnswerer boxes;
  AnswerGoTo(start - 3600);
  ASSERT_TRUE(Frame()->Execute(MainCommandTable::kGoToMoment));
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith("No recording in the list holds ")) << boxes.texts[0].toStdString();
  EXPECT_EQ(Doc()->GetSegmentSelection(), second);
}

// Out: Ctrl+Shift+C puts the link of the caret's moment on the clipboard. In: a later start
// hands over a link to a moment the list does not show; the archive opens on its day with the
// row selected and the caret on the moment.
TEST_F(PlayerWindowsTest, LinksToMomentsGoOutByTheClipboardAndComeInByALaterStart) {
  StartOnStudio();
  Frame()->UpdateCommands();
  EXPECT_FALSE(Frame()->CommandAction(MainCommandTable::kCopyMomentLink)->isEnabled()) << "no caret yet";
  const CLoggerSegmentEntry* second = Doc()->GetEntry(1);
  Doc()->ShowMoment(1, 2500);
  Frame()->UpdateCommands();
  ASSERT_TRUE(Frame()->CommandAction(MainCommandTable::kCopyMomentLink)->isEnabled());
  EXPECT_TRUE(Frame()->CommandAction(MainCommandTable::kSaveMomentAs)->isEnabled());
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(Frame(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  const MomentLink copied{documenttest::Address(sim_->Port()), "Studio",
                          second->GetStartTime().GetTimeT() * 1000 + 2500};
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copied.Format());
  EXPECT_TRUE(Frame()->StatusText().startsWith(QStringLiteral("Copied a link to ")))
      << Frame()->StatusText().toStdString();

  // 6 December 12:00 lies outside the list's hours.
  const int64_t moment = LocalDateTime({2026, 12, 6}, 12, 0, 2) * 1000;
  player_->HandleCommandLine({QString::fromStdString(MomentLink{copied.server, "Studio", moment}.Format())});
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return Doc()->Moments().LastShown() && Table()->model()->rowCount() == 1; }, kWaitMs));
  EXPECT_EQ(Doc()->GetSegmentSelection(), Doc()->GetEntry(0));
  EXPECT_EQ(Table()->selectionModel()->selectedRows().value(0).row(), 0);
  const double perPixel = static_cast<double>(Doc()->GetEntry(0)->GetLength()) / Panel()->Wave()->width();
  EXPECT_NEAR(Panel()->Wave()->GetCursorValue(), 2000.0, perPixel + 1);
  // The caret gives the moment back as the link named it.
  EXPECT_EQ(Panel()->CaretMoment(), std::optional<int64_t>(moment));
  uitest::SaveShot(*Frame(), QStringLiteral("main-window-link"));
}

// A user who knows what to hear stays in the list: Space right after a click plays the row
// (before it has settled), the focus stays in the list through the playing ticks, the list's
// keys work there while it plays, Space stops; Enter plays the selected row, Esc stops.
TEST_F(PlayerWindowsTest, SpaceAndEnterInTheListPlayAndTheFocusStaysThere) {
  StartOnStudio();
  ClickRow(1);
  ASSERT_EQ(QApplication::focusWidget(), Table());
  QTest::keyClick(Table(), Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Panel()->IsPlaying(); }, kWaitMs));
  EXPECT_EQ(Doc()->GetSegmentSelection(), Doc()->GetEntry(1));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Panel()->PlayTimesText()->text().isEmpty(); }, kWaitMs));
  EXPECT_EQ(QApplication::focusWidget(), Table());
  EXPECT_EQ(Frame()->ActivePane(), Pane::kSegmentList);
  QTest::keyClick(Table(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Doc()->GetCueList().GetCount(), 1u);
  QTest::keyClick(Table(), Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Panel()->IsPlaying() && Doc()->IsIdle(); }, kWaitMs));

  QTest::keyClick(Table(), Qt::Key_Down);
  QTest::keyClick(Table(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Panel()->IsPlaying(); }, kWaitMs));
  EXPECT_EQ(Doc()->GetSegmentSelection(), Doc()->GetEntry(2));
  QTest::keyClick(Table(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Panel()->IsPlaying() && Doc()->IsIdle(); }, kWaitMs));
  EXPECT_EQ(QApplication::focusWidget(), Table());

  // In the waveform Space plays the panel's selection: the stretch, not the whole row.
  Panel()->Wave()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(Frame()->ActivePane(), Pane::kPlayerPanel);
  Panel()->Wave()->SetSelectionValues(1000, 2000);
  QTest::keyClick(Panel()->Wave(), Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Panel()->IsPlaying(); }, kWaitMs));
  ASSERT_NE(Panel()->PlayEntry(), nullptr);
  EXPECT_NEAR(Panel()->PlayEntry()->GetLength(), 1000.0,
              2.0 * Doc()->GetEntry(2)->GetLength() / Panel()->Wave()->width());
  EXPECT_EQ(QApplication::focusWidget(), Panel()->Wave());
}

// Tab and Shift+Tab walk the list, the panel's buttons, the controls above the waveform, the
// waveform and the volume in that order (the disabled ones left out), and a focused button takes
// Space.
TEST_F(PlayerWindowsTest, TabAndShiftTabReachEveryControlInReadingOrder) {
  StartOnStudio();
  SelectRow(0);
  Panel()->Wave()->SetSelectionValues(1000, 3000);
  ASSERT_TRUE(Panel()->AddButton()->isEnabled());
  Table()->setFocus(Qt::TabFocusReason);
  const auto walk = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QStringList names;
    for (int i = 0; i < 8; ++i) {
      QWidget* focus = QApplication::focusWidget();
      names << (focus != nullptr ? focus->objectName() : QStringLiteral("-"));
      if (focus != nullptr && i < 7) QTest::keyClick(focus, key, modifiers);
    }
    return names.join(' ').toStdString();
  };
  EXPECT_EQ(walk(Qt::Key_Tab, {}),
            "segmentList addButton playButton skipSilence speedSlider waveform volumeSlider segmentList");
  EXPECT_EQ(walk(Qt::Key_Backtab, Qt::ShiftModifier),
            "segmentList volumeSlider waveform speedSlider skipSilence playButton addButton segmentList");

  Panel()->AddButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Panel()->AddButton(), Qt::Key_Space);
  EXPECT_EQ(Doc()->GetCueList().GetCount(), 1u);
  EXPECT_FALSE(Panel()->IsPlaying());
  Panel()->PlayButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Panel()->PlayButton(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Panel()->IsPlaying(); }, kWaitMs));
}

// Walked as a screen reader walks it, every control of the main window has the role a user
// expects and a name, no name carries its shortcut, and the waveform says its caret.
TEST_F(PlayerWindowsTest, EveryControlHasARoleAndANameWithoutItsKeys) {
  StartOnStudio();
  SelectRow(0);
  QStringList faults;
  QMap<QString, QString> roles;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    if (node == nullptr || !node->isValid()) return;
    QWidget* widget = qobject_cast<QWidget*>(node->object());
    if (widget != nullptr && !widget->isVisible()) return;
    const QAccessible::Role role = node->role();
    const QString name = node->text(QAccessible::Name);
    const bool control = widget != nullptr && (widget->focusPolicy() != Qt::NoFocus || role == QAccessible::Button ||
                                               role == QAccessible::PushButton || role == QAccessible::ProgressBar ||
                                               role == QAccessible::Slider);
    const QString what = widget != nullptr
                             ? QString::fromLatin1(widget->metaObject()->className()) + " " + widget->objectName()
                             : QStringLiteral("?");
    if (control) {
      if (role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane) {
        faults << what + ": no role";
      }
      if (name.trimmed().isEmpty()) faults << what + ": no name";
      if (!widget->objectName().isEmpty()) roles.insert(widget->objectName(), name);
    }
    if (name.contains('\t')) faults << what + ": name with its keys: " + name;
    if (role == QAccessible::Table || role == QAccessible::MenuBar) return;  // rows and menus are Qt's own
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(Frame()));
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
  EXPECT_EQ(roles.value("playButton"), "Play");
  EXPECT_EQ(roles.value("segmentList"), "Segments");
  EXPECT_EQ(roles.value("levelMeter"), "Level");

  QAccessibleInterface* play = QAccessible::queryAccessibleInterface(Panel()->PlayButton());
  EXPECT_EQ(play->role(), QAccessible::Button);
  EXPECT_EQ(play->text(QAccessible::Description), "Play");
  QAccessibleInterface* wave = QAccessible::queryAccessibleInterface(Panel()->Wave());
  EXPECT_EQ(wave->role(), QAccessible::Slider);
  Panel()->Wave()->SetSelectionValues(2000, 4000);
  EXPECT_TRUE(wave->text(QAccessible::Value).contains("selection 00:02 to 00:04"))
      << wave->text(QAccessible::Value).toStdString();
  QAccessibleInterface* open = QAccessible::queryAccessibleInterface(
      Frame()->ToolBar()->widgetForAction(Frame()->CommandAction(MainCommandTable::kOpenArchive)));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(QAccessible::Name), "Open archive");
}

}  // namespace

namespace {

TEST_F(PlayerWindowsTest, SpeedAndSkipSilenceFollowTheKeysAndTheMenuAndSurviveARestart) {
  StartOnStudio();
  SelectRow(1);
  EXPECT_EQ(Panel()->Speed(), 100);
  EXPECT_EQ(Panel()->SpeedText()->text(), QStringLiteral("1.0x"));
  ASSERT_TRUE(Frame()->Execute(MainCommandTable::kFaster));
  ASSERT_TRUE(Frame()->Execute(MainCommandTable::kFaster));
  EXPECT_EQ(Panel()->Speed(), 150);
  EXPECT_EQ(Panel()->SpeedText()->text(), QStringLiteral("1.5x"));
  EXPECT_TRUE(Panel()->SpeedSlider()->toolTip().contains(QStringLiteral("1.5x")));
  EXPECT_EQ(Panel()->SpeedSlider()->accessibleName(), QStringLiteral("Playback speed"));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Frame()->Execute(MainCommandTable::kSlower));
  EXPECT_EQ(Panel()->Speed(), 50) << "kept at the slowest step";
  ASSERT_TRUE(Frame()->Execute(MainCommandTable::kNormalSpeed));
  EXPECT_EQ(Panel()->Speed(), 100);
  Panel()->SpeedSlider()->setValue(7);  // the slider in steps of a quarter
  EXPECT_EQ(Panel()->Speed(), 175);

  QAction* skip = Frame()->CommandAction(MainCommandTable::kSkipSilence);
  ASSERT_NE(skip, nullptr);
  EXPECT_FALSE(skip->isChecked());
  ASSERT_TRUE(Frame()->Execute(MainCommandTable::kSkipSilence));
  Frame()->UpdateCommands();
  EXPECT_TRUE(skip->isChecked());
  EXPECT_TRUE(Panel()->SkipSilenceBox()->isChecked());
  EXPECT_EQ(Panel()->SkipSilenceBox()->accessibleName(), QStringLiteral("Skip silence"));
  // Playing at the speed chosen: the caret still runs in the recording's time.
  QTest::mouseClick(Panel()->PlayButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panel()->IsPlaying(); }, kWaitMs));
  QTest::mouseClick(Panel()->StopButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Panel()->IsPlaying(); }, kWaitMs));

  player_.reset();
  Start();
  EXPECT_EQ(Panel()->Speed(), 175);
  EXPECT_TRUE(Panel()->SkipsSilence());
  EXPECT_EQ(AppSettings().GetInt("Options", "PlaybackSpeed", 0), 175);
}

}  // namespace
