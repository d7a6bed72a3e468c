/*
 * Holds the main window's command table as constant arrays and answers questions about it without
 * keeping any state. Rows, Menus and MainToolbar hand out the arrays as spans, Find looks up an
 * id, and StatusText and Tooltip split a row's text at its newline. Enabling takes three steps:
 * Resolve turns Space into what it stands for now, Route picks the reachable handler from the row
 * and the context, and IsEnabled adds each command's own condition for that handler. IsChecked
 * reads only the context's toggle flags.
 */
#include "session/MainCommandTable.h"

#include <algorithm>

#include "session/CKestrunePlay5Doc.h"

namespace kestrune {

namespace {

using H = CommandHandler;
using T = ToolbarPlace;
using C = MainCommandTable;

// Rows hands the rows out in this order, so a row's position sets the order of its menu items. The
// trailing true is separatorBefore for that row alone. Rows with an empty topMenu come last and
// are reached only by keys or the toolbar. Find returns the first row with a given id, so a later
// row with the same id would never be found.
constexpr CommandRow kRows[] = {
    {C::kConnect, "&File", "Connect...", "", T::kMain, "Open new server connection\nConnect", H::kDocument},
    {C::kSaveConnectionState, "&File", "Save Connection S&tate...", "", T::kNone, "", H::kDocument},
    {C::kSaveMomentAs, "&File", "Save Mo&ment As...", "", T::kNone,
     "Save a connection file that opens the archive at the caret's moment\nSave moment", H::kFrame},
    {C::kOpenArchive, "&File", "Open A&rchive...\tCtrl+R", "Ctrl+R", T::kMain, "Open remote archive\nOpen archive",
     H::kDocument, true},
    {C::kFileOpen, "&File", "&Open File...\tCtrl+O", "Ctrl+O", T::kMain, "Open an existing document\nOpen File",
     H::kDocument},
    {C::kSaveCueListAudio, "&File", "&Save Cue List Audio As...\tCtrl+S", "Ctrl+S", T::kMain,
     "Save the cue list contents to a file\nSave cue list", H::kDocument, true},
    {C::kEmailCueListAudio, "&File", "&Email Cue List Audio...\tCtrl+E", "Ctrl+E", T::kMain,
     "Send cue list contents by email\nSend email", H::kDocument},
    {C::kExit, "&File", "E&xit", "", T::kNone, "Quit the application; prompts to save documents\nExit", H::kFrame,
     true},
    {C::kAddToCueList, "&Edit", "A&dd to cue list\tCtrl+D", "Ctrl+D", T::kNone, "", H::kSegmentList},
    {C::kClearAllEntries, "&Edit", "&Clear all entries", "", T::kMain, "Clear all entries\nClear entries",
     H::kDocument},
    {C::kGoToMoment, "&Edit", "&Go to date and time...\tCtrl+G", "Ctrl+G", T::kNone,
     "Select the recording of a date and time and place the caret there\nGo to date and time", H::kFrame, true},
    {C::kCopyMomentLink, "&Edit", "Copy &Link to This Moment\tCtrl+Shift+C", "Ctrl+Shift+C", T::kNone,
     "Put a link that opens the archive at the caret's moment on the Clipboard\nCopy link", H::kFrame},
    {C::kSkipSilence, "&Edit", "S&kip silence", "", T::kNone, "Cut long silences short while playing\nSkip silence",
     H::kFrame, true},
    {C::kNextSound, "&Edit", "&Next sound\tCtrl+Right", "Ctrl+Right", T::kNone,
     "Move the caret to where the next sound begins\nNext sound", H::kFrame},
    {C::kPreviousSound, "&Edit", "&Previous sound\tCtrl+Left", "Ctrl+Left", T::kNone,
     "Move the caret to where the previous sound begins\nPrevious sound", H::kFrame},
    {C::kEmailOptions, "&Edit", "&Email Options...", "", T::kNone, "", H::kDocument, true},
    {C::kPlayPanelSelection, "&Play", "&Play / Stop\tSpace", "Space", T::kNone,
     "Play what the list or the panel has selected, or stop playback\nPlay / Stop", H::kActivePane},
    {C::kPlaySelectedRow, "&Play", "Play Selected &Row\tEnter", "Return;Enter", T::kNone,
     "Play the row selected in the list\nPlay row", H::kSegmentList},
    {C::kStop, "&Play", "&Stop\tEsc", "Esc", T::kMain, "Stop playback\nStop", H::kDocument},
    {C::kCueList, "&View", "Cue List\tCtrl-Q", "Ctrl+Q", T::kMain, "Show cue list\nCue list", H::kFrame},
    {C::kToggleToolBar, "&View", "&Toolbar", "", T::kNone, "Show or hide the toolbar\nToggle ToolBar", H::kFrame},
    {C::kToggleStatusBar, "&View", "&Status Bar", "", T::kNone, "Show or hide the status bar\nToggle StatusBar",
     H::kFrame},
    {C::kAbout, "&Help", "&About Archive Player...", "", T::kNone,
     "Display program information, version number and copyright\nAbout", H::kApplication},
    {C::kPlay, "", "", "", T::kMain, "Play currently selected segment\nPlay", H::kDocument},
    {C::kSlower, "", "", "[", T::kNone, "Play more slowly\nSlower", H::kFrame},
    {C::kFaster, "", "", "]", T::kNone, "Play faster\nFaster", H::kFrame},
    {C::kNormalSpeed, "", "", "Backspace", T::kNone, "Play at the recorded speed\nNormal speed", H::kFrame},
    {C::kRowUp, "", "", "Up", T::kNone, "", H::kSegmentList},
    {C::kRowDown, "", "", "Down", T::kNone, "", H::kSegmentList},
    {C::kShowCueSelection, "", "", "Ctrl+Alt+Shift+S", T::kNone, "", H::kDocument},
    {C::kCueListChanged, "", "", "Ctrl+Alt+Shift+U", T::kNone, "", H::kDocument},
    {C::kFileNew, "", "", "Ctrl+N", T::kNone, "Create a new document\nNew", H::kApplication},
    {C::kNextPane, "", "", "F6", T::kNone, "Switch to the next window pane\nNext Pane", H::kFrame},
    {C::kPreviousPane, "", "", "Shift+F6", T::kNone, "Switch back to the previous window pane\nPrevious Pane",
     H::kFrame},
    {C::kCopy, "", "", "Ctrl+C;Ctrl+Ins", T::kNone, "Copy the selection and put it on the Clipboard\nCopy", H::kNone},
    {C::kCut, "", "", "Ctrl+X;Shift+Del", T::kNone, "Cut the selection and put it on the Clipboard\nCut", H::kNone},
    {C::kPaste, "", "", "Ctrl+V;Shift+Ins", T::kNone, "Insert Clipboard contents\nPaste", H::kNone},
    {C::kUndo, "", "", "Ctrl+Z;Alt+Backspace", T::kNone, "Undo the last action\nUndo", H::kNone},
};

// Each non-empty topMenu in kRows is one of these five strings.
constexpr std::string_view kMenus[] = {"&File", "&Edit", "&Play", "&View", "&Help"};

// Every non-zero entry is a command whose row has T::kMain, and every such row appears here. No
// command id is 0, so 0 can mark a separator.
constexpr int kMainToolbar[] = {
    C::kConnect, 0, C::kOpenArchive, C::kFileOpen, 0, C::kClearAllEntries, 0, C::kSaveCueListAudio,
    C::kEmailCueListAudio, 0, C::kPlay, C::kStop, 0, C::kCueList,
};

}  // namespace

std::span<const CommandRow> MainCommandTable::Rows() { return kRows; }

// Searches kRows in order. An id with no row, such as a toolbar separator's 0, yields null, and
// Route turns that into kNone.
const CommandRow* MainCommandTable::Find(int id) {
  const auto* row = std::find_if(std::begin(kRows), std::end(kRows), [id](const CommandRow& r) { return r.id == id; });
  return row == std::end(kRows) ? nullptr : row;
}

std::span<const std::string_view> MainCommandTable::Menus() { return kMenus; }

std::span<const int> MainCommandTable::MainToolbar() { return kMainToolbar; }

std::string_view MainCommandTable::StatusText(const CommandRow& row) {
  // find gives npos when there is no newline, and min clamps that to the size, so a text without a
  // newline is all status text. For example, "Stop playback\nStop" gives "Stop playback", and an
  // empty text gives an empty view.
  return row.text.substr(0, std::min(row.text.find('\n'), row.text.size()));
}

std::string_view MainCommandTable::Tooltip(const CommandRow& row) {
  const size_t split = row.text.find('\n');
  // Everything after the first newline: "Stop playback\nStop" gives "Stop". A text without a
  // newline, the empty one included, has no tooltip.
  return split == std::string_view::npos ? std::string_view{} : row.text.substr(split + 1);
}

// With no document, Space cannot be busy and falls to the pane test. With the player panel active
// it stays kPlayPanelSelection, whose kActivePane row Route sends to the panel. Resolving an
// already resolved id returns the same id, so IsEnabled can resolve before Route resolves again.
int MainCommandTable::Resolve(int id, const CommandContext& context) {
  if (id != kPlayPanelSelection) return id;
  if (context.document != nullptr && !context.document->IsIdle()) return kStop;
  return context.activePane == Pane::kSegmentList ? kPlaySelectedRow : kPlayPanelSelection;
}

CommandHandler MainCommandTable::Route(int id, const CommandContext& context) {
  id = Resolve(id, context);
  const CommandRow* row = Find(id);
  if (row == nullptr) return H::kNone;
  // The row's handler is only a candidate. A pane handler needs its pane to be active and a
  // document handler needs a document; frame rows and kNone rows pass through unchanged.
  switch (row->handler) {
    case H::kSegmentList: return context.activePane == Pane::kSegmentList ? H::kSegmentList : H::kNone;
    case H::kPlayerPanel: return context.activePane == Pane::kPlayerPanel ? H::kPlayerPanel : H::kNone;
    case H::kActivePane: return context.activePane == Pane::kPlayerPanel ? H::kPlayerPanel : H::kSegmentList;
    case H::kDocument: return context.document != nullptr ? H::kDocument : H::kNone;
    // New needs the document: the application hands it to the document's new.
    case H::kApplication: return id == kFileNew && context.document == nullptr ? H::kNone : H::kApplication;
    default: return row->handler;
  }
}

bool MainCommandTable::IsEnabled(int id, const CommandContext& context) {
  id = Resolve(id, context);
  // Route has already made sure the handler is reachable, so each case adds only the command's own
  // condition. In the kDocument case the document is non-null because Route returns kDocument only
  // then.
  switch (Route(id, context)) {
    case H::kNone: return false;
    case H::kSegmentList:
      // Up and Down act whenever the list is the active pane; Add and Play need a row, and
      // Play an idle document (Space stops a busy one).
      if (id == kPlaySelectedRow) {
        // For example, Space with the list active and an idle document becomes kPlaySelectedRow,
        // enabled only with a selected row; with a busy document it has already become kStop.
        return context.segmentRowSelected && context.document != nullptr && context.document->IsIdle();
      }
      return id == kAddToCueList ? context.segmentRowSelected : true;
    case H::kPlayerPanel: return context.panelPlayEnabled;
    case H::kDocument: return context.document->IsCommandEnabled(id);
    case H::kFrame:
      if (id == kGoToMoment) return context.segmentListHasRows;
      // A moment of a server's archive: a local file's has no server to link to.
      if (id == kCopyMomentLink || id == kSaveMomentAs) {
        return context.panelShowsEntry && context.document != nullptr && context.document->IsRemote() &&
               !context.document->GetArchiveName().empty();
      }
      // Moving between sounds moves the caret of the entry the panel shows, so it needs such an
      // entry.
      if (id == kNextSound || id == kPreviousSound) return context.panelShowsEntry;
      return true;
    case H::kApplication: return true;
    case H::kActivePane: return false;  // resolved above
  }
  // Reached only for a value outside the enum, since every listed case returns.
  return false;
}

bool MainCommandTable::IsChecked(int id, const CommandContext& context) {
  // The id is not resolved here: only the four toggles can be checked, and Space is none of them.
  switch (id) {
    case kCueList: return context.cueListVisible;
    case kToggleToolBar: return context.toolbarVisible;
    case kToggleStatusBar: return context.statusBarVisible;
    case kSkipSilence: return context.skipSilence;
    default: return false;
  }
}

}  // namespace kestrune
