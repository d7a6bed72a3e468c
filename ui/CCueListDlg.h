// The "Cue List" window: a tool window of the main frame that shows the cue list (the
// document's CueListModel) as a table with the segment list's six columns, the notes column
// editable in place, and a toolbar of the list's commands: Play, Stop | Show selection |
// Move selection up, Move selection down | Edit notes | Remove from cue list | Save cue list
// contents to a file, Send cue list contents by email. Keys: Space plays the selected entry,
// Enter edits its notes, Delete removes it, Ctrl+Q hides the window.
//
// It is a thin view: every command goes to the model (which enables it and carries it out)
// and the window follows the model's changes (ICueListView). Commands that act on the
// selected entry are enabled with a selected entry, the list-wide ones (Save, Send) with a
// non-empty list; Play also needs the list to be idle, Stop to be playing.
//
// The main window's accelerators handed in with SetMainWindowActions work here too (Ctrl+S,
// Ctrl+E, Esc...), except while a note is edited: then every key goes to the editor.
// Closing the window (its close button, Ctrl+Q) only hides it.
//
// Made hidden by the main frame, which owns it (it stays above the frame and goes with it),
// keeps its placement and forwards the view hints. Main thread.
#pragma once

#include <QList>
#include <QWidget>

#include "cuelist/ICueListView.h"

class QAction;
class QTableView;
class QToolBar;

namespace kestrune {

class CueListModel;
class CueListTableModel;

class CCueListDlg : public QWidget, public ICueListView {
  Q_OBJECT

 public:
  // `model` outlives the window; the window is its view from now until it is destroyed.
  CCueListDlg(QWidget* mainFrame, CueListModel& model);
  ~CCueListDlg() override;

  // Moves the window to its default place: 100 px right and down of the main frame's
  // top-left corner, at its default size. The frame calls it when no placement is stored.
  void PlaceDefault();

  // The frame has been shown for the first time: from now on view hints are taken.
  void SetFrameShown();
  bool IsFrameShown() const { return frameShown_; }
  // A view hint of the document, forwarded by the frame (ignored before SetFrameShown).
  void OnViewHint(int hint);

  // The main window's actions whose keys also work in this window (its own keys Space,
  // Enter and Delete win over the main window's).
  void SetMainWindowActions(const QList<QAction*>& actions);

  // Enables the toolbar buttons and keys from the model's state.
  void UpdateCommands();

  // The action of a command id (32787, 32796, ...; 32802 Space, 32775 Ctrl+Q); null when the
  // window has none.
  QAction* CommandAction(int id) const;
  QToolBar* ToolBar() const { return toolBar_; }
  QTableView* Table() const { return table_; }
  bool IsEditingNotes() const;

  // ICueListView
  bool IsShown() const override;
  void Show() override;
  void Hide() override;
  void BeforeChange(const CueListChange& change) override;
  void AfterChange(const CueListChange& change) override;
  void BeginEditNotes(int index) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QAction* AddCommand(int id, const QString& text, const QString& icon);
  void OnCommand(int id);
  void OnTableSelection();

  CueListModel& model_;
  CueListTableModel* tableModel_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QTableView* table_ = nullptr;
  QList<QAction*> commands_;
  QList<QAction*> mainActions_;
  bool frameShown_ = false;
  bool following_ = false;  // the table's selection is being set from the model
};

}  // namespace kestrune
