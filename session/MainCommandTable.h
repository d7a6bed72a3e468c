// The main window's commands: one row per command id with its menu text, keys, toolbar place
// and status/tooltip string, and the rules that say which part of the window handles a command
// and whether it is enabled or checked right now. The menus, the toolbar and the accelerators
// are a view over this table; the rules read the document's state and the few facts of the
// window that the document does not know (the active pane, the visible bars).
//
// Routing: a command goes to the active pane first (the segment list or the player panel,
// whichever holds the focus), then to the document, then to the frame, then to the
// application; the first that handles the id carries it out. A command no reachable part
// handles is disabled. The swallowed clipboard and undo keys belong to no part: their keys are
// taken and nothing happens.
//
// Space is Play and Stop in one, as in every media player: while something plays or is saved
// it stops; otherwise it plays what the active pane shows (the selected row in the list, the
// waveform's selection in the panel). Resolve turns it into the command it stands for now.
//
// Window thread only.
#pragma once

#include <span>
#include <string_view>

namespace kestrune {

class CKestrunePlay5Doc;

enum class CommandHandler {
  kSegmentList,  // the segment list view, only while it is the active pane
  kPlayerPanel,  // the player panel, only while it is the active pane
  kActivePane,   // whichever pane is active (Resolve names the command it becomes)
  kDocument,
  kFrame,
  kApplication,
  kNone,  // the keys are taken and do nothing
};

enum class Pane { kSegmentList = 0, kPlayerPanel = 1 };

enum class ToolbarPlace { kNone, kMain, kCueList };

struct CommandRow {
  int id;
  std::string_view topMenu;  // "&File", "&Edit", "&View", "&Help"; empty: no menu item
  std::string_view menu;    // "&File" item text with its "\t" key text; empty: no menu item
  std::string_view keys;    // Qt key sequences separated by ";" (for example "Ctrl+C;Ctrl+Ins")
  ToolbarPlace toolbar;
  std::string_view text;    // status text, "\n", tooltip; empty when none
  CommandHandler handler;
  // A separator stands before this item in its menu.
  bool separatorBefore = false;
};

// The facts of the window the rules read besides the document.
struct CommandContext {
  const CKestrunePlay5Doc* document = nullptr;  // null: no active document
  Pane activePane = Pane::kSegmentList;
  bool segmentRowSelected = false;   // the segment list has a selected row
  bool segmentListHasRows = false;   // the segment list shows at least one row
  bool panelPlayEnabled = false;     // the player panel's Play button is enabled
  bool panelShowsEntry = false;      // the player panel shows an entry (it has a caret)
  bool cueListVisible = false;
  bool toolbarVisible = true;
  bool statusBarVisible = true;
  bool skipSilence = false;    // the player skips silence
};

class MainCommandTable {
 public:
  enum Command : int {
    kConnect = 32776,
    kSaveConnectionState = 32808,
    kOpenArchive = 32778,
    kFileOpen = 57601,
    kSaveCueListAudio = 57604,
    kEmailCueListAudio = 32809,
    kExit = 57665,
    kAddToCueList = 32782,
    kClearAllEntries = 32804,
    kEmailOptions = 32811,
    kCueList = 32775,
    kToggleToolBar = 59392,
    kToggleStatusBar = 59393,
    kAbout = 57664,
    kPlay = 32780,
    kStop = 32771,
    kPlayPanelSelection = 32802,
    kRowUp = 32806,
    kRowDown = 32807,
    kShowCueSelection = 32799,
    kCueListChanged = 32784,
    kFileNew = 57600,
    kNextPane = 57680,
    kPreviousPane = 57681,
    kCopy = 57634,
    kCut = 57635,
    kPaste = 57637,
    kUndo = 57643,
    kGoToMoment = 32812,
    kCopyMomentLink = 32824,
    kSaveMomentAs = 32825,
    kPlaySelectedRow = 32814,
    kSkipSilence = 32820,
    kNextSound = 32821,
    kPreviousSound = 32822,
    kSlower = 32826,
    kFaster = 32827,
    kNormalSpeed = 32828,
  };

  // The menu bar's menus, left to right (the rows name them in topMenu).
  static std::span<const std::string_view> Menus();

  // Every command of the main window, menus in menu order, then the toolbar-only and key-only
  // ones.
  static std::span<const CommandRow> Rows();
  // The row of `id`; null for an id of no row.
  static const CommandRow* Find(int id);
  // The main toolbar's buttons, left to right; 0 stands for a separator.
  static std::span<const int> MainToolbar();
  // Status text and tooltip of a row's string ("" when none).
  static std::string_view StatusText(const CommandRow& row);
  static std::string_view Tooltip(const CommandRow& row);

  // The command `id` stands for now: Space (kPlayPanelSelection) is Stop while the document is
  // busy, else the active pane's Play; every other id is itself.
  static int Resolve(int id, const CommandContext& context);
  // The part of the window that takes `id` (resolved) now; kNone when no reachable part handles it (the
  // command is then disabled), also for the swallowed keys.
  static CommandHandler Route(int id, const CommandContext& context);
  static bool IsEnabled(int id, const CommandContext& context);
  static bool IsChecked(int id, const CommandContext& context);
};

}  // namespace kestrune
