// The application's main window: menu bar, toolbar, status bar (message pane and the CAP, NUM
// and SCRL lights) and, between them, the segment list above the player panel in a splitter:
// the panel keeps the height the user dragged its bar to (kept with the placement) and the list
// takes the rest. A first start opens it at two thirds of the screen, centred. It owns
// the cue list window, made hidden and shown or hidden with "Cue List" (Ctrl+Q).
//
// Commands: every menu item, toolbar button and key of the main window is a row of
// MainCommandTable, which routes it (the active pane, the document, the frame, the
// application) and enables or checks it; this window only shows the table and carries out the
// frame's own commands. The clipboard and undo keys are taken and do nothing.
//
// It keeps its placement and the cue list window's in the profile ("Show", "Left"...;
// "CueShow", "CueLeft"...) and restores them on the nearest screen; it shows the document's
// data rate once a second while it changes; dropped files open through the document.
// Main thread only.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "session/MainCommandTable.h"

class QAction;
class QLabel;
class QSplitter;
class QToolBar;

namespace kestrune {

class CCueListDlg;
class CKestrunePlay5Doc;
class CKestrunePlay5View;
class CLoggerSegmentEntry;
class CMyEditView;
class IDocumentHost;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // The application title, shown in the caption.
  static constexpr const char* kAppTitle = "Kestrune/Quintarel Archive Player";
  static constexpr int kRateCheckMs = 1000;

  // Builds the window and its panes, restoring its stored placement (it is shown by the
  // caller). Without a document the panes stay empty and the document's commands disabled.
  explicit CMainFrame(CKestrunePlay5Doc* document = nullptr, IDocumentHost* host = nullptr, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Shows the window as its stored placement says (normal, minimised or maximised).
  void ShowWindow();

  // The text of the status bar's message pane.
  void SetStatusText(const QString& text);
  [[nodiscard]] QString StatusText() const;
  // The document's title; the caption is "TITLE - Kestrune/Quintarel Archive Player".
  void SetDocumentTitle(const QString& title);

  // What the host passes on from the document.
  void OnUpdate(int hint);
  void SelectEntryInList(const CLoggerSegmentEntry* entry);
  void ShowInPanel(const CLoggerSegmentEntry* entry, const CLoggerSegmentEntry* subSelection);
  void PlaceCaret(uint32_t offsetMs);

  // Runs command `id` as a menu item, button or key would; false when it is disabled.
  bool Execute(int id);
  // Refreshes the enabled and checked state of every action from the command table.
  void UpdateCommands();
  [[nodiscard]] CommandContext Context() const;
  QAction* CommandAction(int id) const { return actions_.value(id, nullptr); }

  // Stores both windows' placement (as closing does).
  void SavePlacement();

  CKestrunePlay5View* SegmentList() const { return view_; }
  CMyEditView* PlayerPanel() const { return panel_; }
  CCueListDlg* CueList() const { return cueList_; }
  QToolBar* ToolBar() const { return toolBar_; }
  QSplitter* Splitter() const { return splitter_; }
  Pane ActivePane() const { return activePane_; }
  QLabel* KeyIndicator(int which) const { return indicators_[which]; }
  [[nodiscard]] bool FrameShown() const { return frameShown_; }

 signals:
  // The files dropped on the window, once per drop (before they are opened).
  void filesDropped(const QStringList& paths);
  // The window was closed for good (the document agreed): the program ends.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildCommands();
  void BuildStatusBar();
  void LayOutPanes();
  void RestorePlacement();
  void PlaceCueList();
  void RunFrameCommand(int id);
  void SwitchPane(bool next);
  void PlaySelectedRow();
  void GoToMoment();
  void CopyMomentLink();
  void SaveMomentAs();
  void CheckDataRate();
  void UpdateIndicators();
  void OnFocusChanged(QWidget* now);

  CKestrunePlay5Doc* document_;
  IDocumentHost* host_;
  CKestrunePlay5View* view_ = nullptr;
  CMyEditView* panel_ = nullptr;
  QSplitter* splitter_ = nullptr;
  CCueListDlg* cueList_ = nullptr;  // owned
  QToolBar* toolBar_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* indicators_[3] = {nullptr, nullptr, nullptr};
  QHash<int, QAction*> actions_;
  Pane activePane_ = Pane::kSegmentList;
  bool frameShown_ = false;
  int showCommand_ = 1;
  int panelHeight_ = 0;  // stored; 0: the default
  double lastShownRate_ = 0.0;
  QTimer rateTimer_;
  QTimer commandTimer_;
  QTimer indicatorTimer_;
};

}  // namespace kestrune
