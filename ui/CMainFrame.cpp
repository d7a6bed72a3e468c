/*
 * Builds and runs the main window. The constructor stacks the segment list above the player panel
 * in a vertical splitter that neither pane can collapse. It turns each MainCommandTable row into a
 * QAction that is placed in the menus, the toolbar and the window's shortcuts, and then restores
 * the stored placement. Three timers drive the window: UpdateCommands recomputes each action's
 * enabled and checked state from a fresh CommandContext every 100 ms, CheckDataRate reports the
 * document's rate every second, and the lock-key lights are reread every 300 ms when their state
 * can be read. Triggered actions go through Execute, which asks the table for a handler and
 * dispatches to the list, the panel, the document, the frame or the application. An
 * application-wide event filter tracks the active pane, and closing saves both windows' placement
 * before the document is asked.
 */
#include "ui/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <optional>
#include <vector>

#include "foundation/ISettings.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/GoToMoment.h"
#include "session/MomentTime.h"
#include "session/WindowPlacement.h"
#include "ui/Artwork.h"
#include "ui/CAboutDlg.h"
#include "ui/CCueListDlg.h"
#include "ui/CKestrunePlay5View.h"
#include "ui/CMyEditView.h"
#include "ui/GoToMomentDlg.h"
#include "ui/KeyIndicators.h"
#include "ui/SegmentTableModel.h"

namespace kestrune {

namespace {

// How often the actions' state is recomputed from the context, so a change that no signal
// announces shows within a tenth of a second.
constexpr int kCommandUpdateMs = 100;
// The lock keys are reread on this timer and on window activation, so a key pressed shows within
// about a third of a second.
constexpr int kIndicatorUpdateMs = 300;
// Label text and object name of each light, in the same order as indicators_ and as the caps, num
// and scroll flags read in UpdateIndicators.
constexpr const char* kIndicatorTexts[3] = {"CAP", "NUM", "SCRL"};
// The list's least height, and the panel's first height: room for the waveform to show the
// sound (the user drags the bar from there).
constexpr int kMinimumRow = 10;
// Used when the profile stores no panel height (panelHeight_ is 0); LayOutPanes still raises it to
// the panel's own PanelHeight when that is larger.
constexpr int kDefaultPanelHeight = 140;

// Maps a command id to its artwork name; ids without button art get an empty string, and
// BuildCommands then sets no icon.
QString IconName(int id) {
  switch (id) {
    case MainCommandTable::kConnect: return QStringLiteral("connect");
    case MainCommandTable::kOpenArchive: return QStringLiteral("open-archive");
    case MainCommandTable::kFileOpen: return QStringLiteral("open-file");
    case MainCommandTable::kClearAllEntries: return QStringLiteral("clear-entries");
    case MainCommandTable::kSaveCueListAudio: return QStringLiteral("save");
    case MainCommandTable::kEmailCueListAudio: return QStringLiteral("email");
    case MainCommandTable::kPlay: return QStringLiteral("play");
    case MainCommandTable::kStop: return QStringLiteral("stop");
    case MainCommandTable::kCueList: return QStringLiteral("cue-list");
    case MainCommandTable::kAddToCueList: return QStringLiteral("add-to-cue");
    default: return {};
  }
}

// Converts each screen's full and available Qt geometry into edge form (left, top, right, bottom)
// for WindowPlacement; a 1920x1080 screen at 0,0 becomes 0,0,1920,1080.
std::vector<ScreenArea> Screens() {
  std::vector<ScreenArea> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect all = screen->geometry();
    const QRect work = screen->availableGeometry();
    screens.push_back({{all.left(), all.top(), all.left() + all.width(), all.top() + all.height()},
                       {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()}});
  }
  // The primary screen first: it wins a tie.
  return screens;
}

// Only for rectangles kept on a screen: their size fits an int.
QRect ToQRect(const PlacementRect& rect) {
  // Rebuilds a Qt rectangle from the placement's left and top plus its width and height; this is
  // the inverse of ToPlacement below.
  return {rect.left, rect.top, static_cast<int>(rect.Width()), static_cast<int>(rect.Height())};
}

// Right and bottom are left + width and top + height, not QRect::right(), which is one less: an
// 800x600 window at 100,50 becomes 100,50,900,650.
PlacementRect ToPlacement(const QRect& rect) {
  return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

}  // namespace

// Order matters here: the actions must exist before the cue list gets its shared set and before
// UpdateCommands runs, and the panes are split only after the stored size has been applied.
CMainFrame::CMainFrame(CKestrunePlay5Doc* document, IDocumentHost* host, QWidget* parent)
    : QMainWindow(parent), document_(document), host_(host) {
  setObjectName(QStringLiteral("mainFrame"));
  setWindowTitle(QString::fromLatin1(kAppTitle));
  setWindowIcon(Artwork::ApplicationIcon());
  // Without this, dragEnterEvent and dropEvent below are never called.
  setAcceptDrops(true);

  view_ = new CKestrunePlay5View(this);
  panel_ = new CMyEditView(this);
  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("fixedSplitter"));
  // With no collapsing, neither pane can be dragged to zero height; stretch factors 1 and 0 give
  // all the growth and shrinking to the list.
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(view_);
  splitter_->addWidget(panel_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  splitter_->setHandleWidth(5);
  view_->setMinimumHeight(kMinimumRow);
  // The panel's minimum is its own row height, so dragging the bar cannot squeeze its controls.
  panel_->setMinimumHeight(panel_->PanelHeight());
  setCentralWidget(splitter_);

  BuildCommands();
  BuildStatusBar();
  // Must follow BuildStatusBar, which creates the message label that SetStatusText writes to.
  SetStatusText(QStringLiteral("Ready"));

  // A key pressed right after a click must find its command enabled for the new row.
  connect(view_->Table()->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMainFrame::UpdateCommands);
  // Without a document no cue list window is made, so cueList_ stays null and every later use
  // checks it.
  if (document_ != nullptr) {
    view_->SetDocument(document_);
    panel_->SetDocument(document_, host_);
    cueList_ = new CCueListDlg(this, document_->GetCueList());
    // Holds every table action except those routed to a pane; it is handed to the cue list window,
    // and rows without an action are skipped because CommandAction returns null for them.
    QList<QAction*> shared;
    for (const CommandRow& row : MainCommandTable::Rows()) {
      // The panes' own keys stay the cue list's own there.
      if (row.handler == CommandHandler::kSegmentList || row.handler == CommandHandler::kPlayerPanel ||
          row.handler == CommandHandler::kActivePane) {
        continue;
      }
      if (QAction* action = CommandAction(row.id)) shared << action;
    }
    cueList_->SetMainWindowActions(shared);
  }
  resize(860, 560);  // where no screen is known
  // RestorePlacement may replace the default size and sets showCommand_ for ShowWindow;
  // LayOutPanes then splits the resulting height, and PlaceCueList needs the cue list made above.
  RestorePlacement();
  LayOutPanes();
  PlaceCueList();

  // Installed on the whole application so that mouse presses and focus changes in any child widget
  // reach eventFilter; the destructor removes it.
  qApp->installEventFilter(this);
  rateTimer_.setInterval(kRateCheckMs);
  connect(&rateTimer_, &QTimer::timeout, this, &CMainFrame::CheckDataRate);
  rateTimer_.start();
  commandTimer_.setInterval(kCommandUpdateMs);
  connect(&commandTimer_, &QTimer::timeout, this, &CMainFrame::UpdateCommands);
  commandTimer_.start();
  indicatorTimer_.setInterval(kIndicatorUpdateMs);
  connect(&indicatorTimer_, &QTimer::timeout, this, &CMainFrame::UpdateIndicators);
  // Read once now so the lights' visibility is known: the timer starts only when the lights are
  // visible, that is when KeyIndicators could read the state, and otherwise only window activation
  // rereads them.
  UpdateIndicators();
  if (!indicators_[0]->isHidden()) indicatorTimer_.start();
  UpdateCommands();
}

// The filter is removed first so no event reaches a frame that is being torn down; the cue list
// window is deleted here because the frame owns it.
CMainFrame::~CMainFrame() {
  qApp->removeEventFilter(this);
  delete cueList_;
}

// Keeps one menu per title from Menus() so each row can find its menu by title; each row becomes
// an action stored in actions_ under its id, and the toolbar is filled from MainToolbar, where 0
// means a separator.
void CMainFrame::BuildCommands() {
  QHash<QString, QMenu*> menus;
  for (const std::string_view name : MainCommandTable::Menus()) {
    const QString title = QString::fromLatin1(name.data(), static_cast<int>(name.size()));
    menus.insert(title, menuBar()->addMenu(title));
  }
  for (const CommandRow& row : MainCommandTable::Rows()) {
    // A row without menu text falls back to its tooltip for the action's text.
    const QString text = row.menu.empty() ? QString::fromLatin1(MainCommandTable::Tooltip(row).data(),
                                                                 MainCommandTable::Tooltip(row).size())
                                          : QString::fromLatin1(row.menu.data(), static_cast<int>(row.menu.size()));
    auto* action = new QAction(text, this);
    // The object name command<id> (command5 for id 5) lets the action be found by name, and data
    // carries the id as well.
    action->setObjectName(QStringLiteral("command%1").arg(row.id));
    action->setData(row.id);
    const std::string_view status = MainCommandTable::StatusText(row);
    const std::string_view tip = MainCommandTable::Tooltip(row);
    action->setStatusTip(QString::fromLatin1(status.data(), static_cast<int>(status.size())));
    if (!tip.empty()) {
      // The toolbar's buttons (and what a screen reader says of them) take the short name, not
      // the menu text with its key.
      action->setToolTip(QString::fromLatin1(tip.data(), static_cast<int>(tip.size())));
      action->setIconText(action->toolTip());
    }
    // The row's keys are a ';'-separated list in portable text, so "Ctrl+G;F5" gives two
    // shortcuts; empty pieces from a stray ';' are dropped.
    QList<QKeySequence> keys;
    for (const QString& key : QString::fromLatin1(row.keys.data(), static_cast<int>(row.keys.size()))
                                  .split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      keys << QKeySequence(key, QKeySequence::PortableText);
    }
    action->setShortcuts(keys);
    // The keys fire wherever the focus is inside this window, not only when a menu is open.
    action->setShortcutContext(Qt::WindowShortcut);
    const QString icon = IconName(row.id);
    if (!icon.isEmpty()) action->setIcon(Artwork::Icon(icon));
    // Only these four commands show a check mark, and UpdateCommands reads IsChecked only for
    // checkable actions.
    if (row.id == MainCommandTable::kCueList || row.id == MainCommandTable::kToggleToolBar ||
        row.id == MainCommandTable::kToggleStatusBar || row.id == MainCommandTable::kSkipSilence) {
      action->setCheckable(true);
    }
    const int id = row.id;
    // The result is ignored because a refused command just does nothing; the refresh shows any
    // state the command changed at once instead of at the next tick.
    connect(action, &QAction::triggered, this, [this, id] {
      (void)Execute(id);
      UpdateCommands();
    });
    addAction(action);  // the keys work whether or not the item is in a menu
    actions_.insert(id, action);
    if (!row.topMenu.empty()) {
      QMenu* menu = menus.value(QString::fromLatin1(row.topMenu.data(), static_cast<int>(row.topMenu.size())));
      // The separator goes just before this item, so menu order follows the table's row order.
      if (row.separatorBefore) menu->addSeparator();
      menu->addAction(action);
    }
  }
  // Refreshing just before a menu opens means its items never show a stale enabled or checked
  // state.
  for (QMenu* menu : menus) connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);

  toolBar_ = addToolBar(QStringLiteral("Standard"));
  toolBar_->setObjectName(QStringLiteral("mainToolBar"));
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(20, 20));
  for (const int id : MainCommandTable::MainToolbar()) {
    if (id == 0) {
      toolBar_->addSeparator();
    } else {
      toolBar_->addAction(CommandAction(id));
    }
  }
}

// The message pane takes the stretch and may shrink to 1 pixel, so a long message never widens the
// window; the three lights are permanent widgets at the right.
void CMainFrame::BuildStatusBar() {
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("messagePane"));
  message_->setTextFormat(Qt::PlainText);
  message_->setMinimumWidth(1);
  statusBar()->addWidget(message_, 1);
  for (int i = 0; i < 3; ++i) {
    auto* light = new QLabel(this);
    light->setObjectName(QString::fromLatin1(kIndicatorTexts[i]));
    light->setAlignment(Qt::AlignCenter);
    light->setFrameShape(QFrame::Panel);
    light->setFrameShadow(QFrame::Sunken);
    // Every light is as wide as the widest label, SCRL, plus 10 pixels, so the bar does not jump
    // when a light's text is cleared.
    light->setMinimumWidth(light->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 10);
    statusBar()->addPermanentWidget(light);
    indicators_[i] = light;
  }
}

// A light shows its label while its key is on and is blank while it is off; when the state is
// unknown all three lights are hidden.
void CMainFrame::UpdateIndicators() {
  const LockKeyState state = KeyIndicators::Read();
  const bool on[3] = {state.caps, state.num, state.scroll};
  for (int i = 0; i < 3; ++i) {
    indicators_[i]->setVisible(state.known);
    indicators_[i]->setText(on[i] ? QString::fromLatin1(kIndicatorTexts[i]) : QString());
  }
}

void CMainFrame::LayOutPanes() {
  // The panel's height as the user left it (or the default); the list takes all the rest, down
  // to its minimum. Once the window is shown the splitter keeps the panel's height as the
  // window grows or shrinks (the list alone stretches) and the user moves the bar.
  const int panelHeight = std::max(panelHeight_ > 0 ? panelHeight_ : kDefaultPanelHeight, panel_->PanelHeight());
  // Example: with a content height of 560, a handle of 5 and a panel of 140, the list gets 415;
  // with a content height of 100 the difference is negative, so the list gets kMinimumRow, 10.
  const int total = splitter_->contentsRect().height();
  const int listHeight = std::max(kMinimumRow, total - splitter_->handleWidth() - panelHeight);
  splitter_->setSizes({listHeight, panelHeight});
}

// Until the first show the size can still change (restore, maximise), so the split is recomputed
// on every resize; after that the splitter keeps the user's bar position itself.
void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!frameShown_) LayOutPanes();
}

void CMainFrame::RestorePlacement() {
  const std::vector<ScreenArea> screens = Screens();
  const FramePlacement stored = WindowPlacement::ReadFrame(AppSettings());
  // The panel height is taken even when no geometry can be restored, so LayOutPanes still uses it.
  panelHeight_ = stored.panelHeight;
  const std::optional<FrameGeometry> geometry = WindowPlacement::RestoreFrame(stored, screens);
  if (!geometry) {
    // No screen to place it on: the window system's default place.
    if (host_ != nullptr) {
      MessageBoxRequest request;
      request.text = "GetMonitorInfo failed";
      request.kind = BoxKind::kWarning;
      (void)host_->ShowMessageBox(request);
    }
    return;
  }
  // With useDefault the window system chooses the position; a size is applied only when the stored
  // rectangle has a width.
  if (geometry->useDefault) {
    if (geometry->rect.Width() > 0) setGeometry(ToQRect(geometry->rect));
    return;
  }
  // Only a fully restored placement changes the show command that ShowWindow follows; otherwise it
  // keeps its initial value.
  showCommand_ = geometry->show;
  setGeometry(ToQRect(geometry->rect));
}

void CMainFrame::PlaceCueList() {
  if (!cueList_) return;
  // The stored rectangle is used when WindowPlacement accepts it for the current screens;
  // otherwise the cue list window goes to its own default place.
  const std::optional<PlacementRect> stored =
      WindowPlacement::RestoreCue(WindowPlacement::ReadCue(AppSettings()), Screens());
  if (stored) {
    cueList_->setGeometry(ToQRect(*stored));
  } else {
    cueList_->PlaceDefault();
  }
}

void CMainFrame::ShowWindow() {
  switch (showCommand_) {
    case kShowMaximized: showMaximized(); break;
    case kShowMinimized: showMinimized(); break;
    default: show(); break;
  }
}

// The cue list window is stored first and then the frame; while the frame is maximised or
// minimised, normalGeometry supplies the restore size, so the next start does not reopen with a
// screen-sized normal rectangle.
void CMainFrame::SavePlacement() {
  ISettings& settings = AppSettings();
  if (cueList_) {
    CuePlacement cue;
    cue.shown = cueList_->IsShown();
    cue.rect = ToPlacement(cueList_->geometry());
    (void)WindowPlacement::WriteCue(settings, cue);
  }
  const int show = isMaximized() ? kShowMaximized : (isMinimized() ? kShowMinimized : kShowNormal);
  const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  FramePlacement placement = WindowPlacement::SaveFrame(show, ToPlacement(normal), Screens());
  // The panel's present height is added after SaveFrame, so the bar position the user chose is
  // restored next time.
  placement.panelHeight = panel_->height();
  (void)WindowPlacement::WriteFrame(settings, placement);
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only on the first show are the panes laid out at the final size and the cue list window
  // reopened if it was shown when last saved; SetFrameShown is called on every show.
  const bool first = !frameShown_;
  if (first) LayOutPanes();
  frameShown_ = true;
  if (!cueList_) return;
  cueList_->SetFrameShown();
  if (first && WindowPlacement::ReadCue(AppSettings()).shown) cueList_->Show();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The status dialog is up: only its Cancel can be pressed.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  // The placement is saved before the document is asked, so it is stored even when the user then
  // cancels the close.
  SavePlacement();
  if (document_ != nullptr && !document_->SaveModified()) {
    event->ignore();
    return;
  }
  // The cue list window is hidden along with the frame, and closed() is emitted only after the
  // close has been accepted.
  if (cueList_) cueList_->hide();
  event->accept();
  emit closed();
}

void CMainFrame::SetStatusText(const QString& text) {
  // Setting the text only when it changes avoids repainting when the data rate or a command
  // repeats the same message.
  if (message_->text() != text) message_->setText(text);
}

QString CMainFrame::StatusText() const { return message_->text(); }

void CMainFrame::SetDocumentTitle(const QString& title) {
  const QString app = QString::fromLatin1(kAppTitle);
  setWindowTitle(title.isEmpty() ? app : title + QStringLiteral(" - ") + app);
}

// Both panes get every hint, but the cue list window hears hints only after the frame has been
// shown; commands are refreshed because the hint may change what is enabled.
void CMainFrame::OnUpdate(int hint) {
  view_->OnUpdate(hint);
  panel_->OnUpdate(hint);
  if (frameShown_ && cueList_) cueList_->OnViewHint(hint);
  UpdateCommands();
}

void CMainFrame::SelectEntryInList(const CLoggerSegmentEntry* entry) { view_->SelectEntryInList(entry); }

void CMainFrame::PlaceCaret(uint32_t offsetMs) { panel_->PlaceCaret(offsetMs); }

void CMainFrame::ShowInPanel(const CLoggerSegmentEntry* entry, const CLoggerSegmentEntry* subSelection) {
  if (subSelection != nullptr) {
    panel_->ShowEntryWithSelection(entry, subSelection);
  } else {
    panel_->ShowEntry(entry);
  }
}

// A snapshot of every fact the command table decides on; UpdateCommands and Execute each build a
// fresh one, so neither acts on an old state.
CommandContext CMainFrame::Context() const {
  CommandContext context;
  context.document = document_;
  context.activePane = activePane_;
  context.segmentRowSelected = view_->HasSelectedRow();
  context.segmentListHasRows = view_->Model()->rowCount() > 0;
  context.panelPlayEnabled = panel_->IsPlayEnabled();
  context.panelShowsEntry = panel_->ShowsEntry();
  context.cueListVisible = cueList_ && cueList_->IsShown();
  context.toolbarVisible = toolBar_->isVisibleTo(this);
  context.statusBarVisible = statusBar()->isVisibleTo(this);
  context.skipSilence = panel_->SkipsSilence();
  return context;
}

void CMainFrame::UpdateCommands() {
  const CommandContext context = Context();
  for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
    const CommandRow* row = MainCommandTable::Find(it.key());
    // The swallowed keys stay enabled so that they are taken.
    const bool enabled = row->handler == CommandHandler::kNone || MainCommandTable::IsEnabled(it.key(), context);
    // Changing the state only when it differs avoids needless signals and repaints on each 100 ms
    // tick.
    if (it.value()->isEnabled() != enabled) it.value()->setEnabled(enabled);
    if (it.value()->isCheckable()) {
      const bool checked = MainCommandTable::IsChecked(it.key(), context);
      if (it.value()->isChecked() != checked) it.value()->setChecked(checked);
    }
  }
  // The cue list window refreshes its own commands on the same tick.
  if (cueList_) cueList_->UpdateCommands();
}

bool CMainFrame::Execute(int id) {
  const CommandContext context = Context();
  const CommandRow* row = MainCommandTable::Find(id);
  if (row == nullptr) return false;
  if (row->handler == CommandHandler::kNone) return true;  // taken, nothing happens
  // Enabled is checked again here because a key or a direct call can arrive between two refreshes;
  // id is then replaced by what Resolve returns for this context, and Route picks the handler for
  // that id.
  if (!MainCommandTable::IsEnabled(id, context)) return false;
  id = MainCommandTable::Resolve(id, context);
  switch (MainCommandTable::Route(id, context)) {
    case CommandHandler::kSegmentList:
      // Several ids share the list handler, and only the call matching the id runs; any other id
      // routed here still counts as handled.
      if (id == MainCommandTable::kAddToCueList) view_->OnAddToCueList();
      if (id == MainCommandTable::kRowUp) view_->OnRowUp();
      if (id == MainCommandTable::kRowDown) view_->OnRowDown();
      if (id == MainCommandTable::kPlaySelectedRow) PlaySelectedRow();
      return true;
    case CommandHandler::kPlayerPanel: panel_->OnPlay(); return true;
    case CommandHandler::kActivePane: return false;  // resolved above
    case CommandHandler::kDocument: return document_->OnCommand(id);
    case CommandHandler::kFrame: RunFrameCommand(id); return true;
    case CommandHandler::kApplication:
      if (id == MainCommandTable::kAbout) {
        CAboutDlg about(this);
        about.exec();
      } else if (id == MainCommandTable::kFileNew) {
        // File New goes to the document under the document's own command id, not the table's.
        return document_->OnCommand(CKestrunePlay5Doc::kCmdFileNew);
      }
      return true;
    case CommandHandler::kNone: return false;
  }
  return false;
}

void CMainFrame::RunFrameCommand(int id) {
  switch (id) {
    case MainCommandTable::kCueList:
      if (!cueList_) return;
      if (cueList_->IsShown()) {
        cueList_->Hide();
      } else {
        cueList_->Show();
      }
      break;
    // isVisibleTo(this) judges the bar relative to the frame, so the toggle still flips correctly
    // while the frame itself is hidden or minimised.
    case MainCommandTable::kToggleToolBar: toolBar_->setVisible(!toolBar_->isVisibleTo(this)); break;
    case MainCommandTable::kToggleStatusBar: statusBar()->setVisible(!statusBar()->isVisibleTo(this)); break;
    case MainCommandTable::kExit: close(); break;
    case MainCommandTable::kNextPane: SwitchPane(true); break;
    case MainCommandTable::kPreviousPane: SwitchPane(false); break;
    case MainCommandTable::kGoToMoment: GoToMoment(); break;
    case MainCommandTable::kCopyMomentLink: CopyMomentLink(); break;
    case MainCommandTable::kSaveMomentAs: SaveMomentAs(); break;
    case MainCommandTable::kSkipSilence: panel_->SetSkipSilence(!panel_->SkipsSilence()); break;
    case MainCommandTable::kNextSound: panel_->GoToSound(true); break;
    case MainCommandTable::kPreviousSound: panel_->GoToSound(false); break;
    case MainCommandTable::kSlower: panel_->StepSpeed(-1); break;
    case MainCommandTable::kFaster: panel_->StepSpeed(1); break;
    case MainCommandTable::kNormalSpeed: panel_->StepSpeed(0); break;
    default: break;
  }
}

void CMainFrame::GoToMoment() {
  // Nothing happens with an empty list; the dialog opens at the selected entry's start, or at the
  // first entry's start when no entry is selected.
  if (document_ == nullptr || document_->GetSegmentCount() == 0) return;
  const CLoggerSegmentEntry* shown = document_->GetSegmentSelection();
  if (shown == nullptr) shown = document_->GetEntry(0);
  GoToMomentDlg dialog(this, shown->GetStartTime().GetTimeT());
  if (dialog.exec() != QDialog::Accepted) return;
  // The list may have changed while the dialog was up.
  const std::optional<MomentPlace> place = FindMoment(*document_, dialog.Moment());
  if (!place) {
    if (host_ != nullptr) {
      MessageBoxRequest request;
      const QDateTime moment = QDateTime::fromSecsSinceEpoch(dialog.Moment());
      // The failed moment is shown as the system's short date plus a 24-hour time.
      request.text = "No recording in the list holds " +
                     QLocale::system().toString(moment.date(), QLocale::ShortFormat).toStdString() + " " +
                     moment.time().toString(QStringLiteral("HH:mm:ss")).toStdString() + ".";
      request.kind = BoxKind::kInformation;
      (void)host_->ShowMessageBox(request);
    }
    return;
  }
  // The document gets the row that FindMoment found in the current list and the offset within that
  // entry in milliseconds.
  document_->ShowMoment(place->row, place->offsetMs);
}

void CMainFrame::CopyMomentLink() {
  // Uses the panel's absolute caret moment; nothing happens when no entry is shown or the document
  // gives an empty link, and the status bar confirms in local time.
  const std::optional<int64_t> moment = panel_->CaretMoment();
  if (document_ == nullptr || !moment) return;
  const std::string link = document_->Moments().LinkTo(*moment);
  if (link.empty()) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(link));
  SetStatusText(QStringLiteral("Copied a link to %1").arg(QString::fromStdString(moment_time::FormatLocal(*moment))));
}

void CMainFrame::SaveMomentAs() {
  const std::optional<int64_t> moment = panel_->CaretMoment();
  if (document_ != nullptr && moment) document_->Moments().SaveMomentAs(*moment);
}

void CMainFrame::PlaySelectedRow() {
  // The row just clicked may not have reached the document yet: it must be the one that plays.
  view_->SettleNow();
  // Plays only when, after settling, the document's selection is the entry of the list's selected
  // row, so a different row is never played.
  if (document_->GetSegmentSelection() != view_->Model()->EntryAt(view_->SelectedRow())) return;
  panel_->OnPlay();
}

void CMainFrame::SwitchPane(bool next) {
  // Two panes: next and previous both go to the other one.
  (void)next;
  // The pane changes also where the focus already stands in it (a click on the panel's text
  // leaves it in the list).
  if (activePane_ == Pane::kSegmentList) {
    activePane_ = Pane::kPlayerPanel;
    panel_->FocusFirst();
  } else {
    activePane_ = Pane::kSegmentList;
    view_->setFocus(Qt::ShortcutFocusReason);
  }
  UpdateCommands();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // The active pane is the one that holds the focus (or that the user clicked into, also where
  // a click takes no focus); the panes never move the focus themselves.
  if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) && watched->isWidgetType()) {
    OnFocusChanged(static_cast<QWidget*>(watched));
  }
  return QMainWindow::eventFilter(watched, event);
}

// A widget outside both panes (menu, toolbar, status bar) leaves the active pane unchanged.
void CMainFrame::OnFocusChanged(QWidget* now) {
  if (now == nullptr) return;
  const Pane before = activePane_;
  if (now == view_ || view_->isAncestorOf(now)) {
    activePane_ = Pane::kSegmentList;
  } else if (now == panel_ || panel_->isAncestorOf(now)) {
    activePane_ = Pane::kPlayerPanel;
  }
  // The keys of the pane must work at once, not at the next refresh.
  if (activePane_ != before) UpdateCommands();
}

void CMainFrame::CheckDataRate() {
  if (document_ == nullptr) return;
  const double rate = document_->GetDataRate();
  // Shown only when the rate changes and is above 0.001 kbps, so an idle zero never overwrites
  // other status text; a rate of 12.3 shows as "Data rate=12.30 kbps".
  if (rate != lastShownRate_ && rate > 0.001) {
    lastShownRate_ = rate;
    SetStatusText(QString::asprintf("Data rate=%.2lf kbps", rate));
  }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // The drag is accepted as soon as one URL is a local file; otherwise it is not accepted and the
  // drop is refused.
  if (event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
    }
  }
}

void CMainFrame::dropEvent(QDropEvent* event) {
  QStringList paths;
  // Every local file is reported through filesDropped, even when the window is disabled or has no
  // document, but only the first one is opened.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  emit filesDropped(paths);
  if (document_ == nullptr || !isEnabled()) return;
  // One document: the first file. Opened after the drop has ended, so the source is not kept
  // waiting by a question or a box.
  const std::string path = paths.first().toStdString();
  // The path is copied into the lambda because the drop event and its data are gone by the time
  // the timer fires.
  QTimer::singleShot(0, this, [this, path] { (void)document_->OpenDocumentFile(path); });
}

bool CMainFrame::event(QEvent* event) {
  // Lock keys pressed while another window had focus show as soon as the window is active again,
  // even when the light timer never started.
  if (event->type() == QEvent::WindowActivate) UpdateIndicators();
  return QMainWindow::event(event);
}

}  // namespace kestrune
