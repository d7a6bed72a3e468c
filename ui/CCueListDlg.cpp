/*
 * Implements the cue list window as a view over CueListModel. A CueListTableModel feeds a
 * single-row-selection table. Each toolbar button or key is a QAction tagged with a command id;
 * triggering it calls the model's OnCommand, then UpdateCommands, which enables every action from
 * IsCommandEnabled. The model calls back through ICueListView, and the window mirrors the model's
 * selection into the table, using following_ so that this echo is not sent back as a user
 * selection. Notes are edited through a delegate whose editor takes every shortcut key for itself.
 */
#include "ui/CCueListDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "cuelist/CueListModel.h"
#include "session/EntryRowText.h"
#include "ui/Artwork.h"
#include "ui/CueListTableModel.h"

namespace kestrune {

namespace {

// While a note is edited every key is the editor's: no accelerator of this window or of the
// main window fires.
class NotesEditor : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  // Accepting ShortcutOverride makes Qt deliver the key to the editor as a key press instead of
  // firing a matching action, so Delete deletes text, not the entry.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    return QLineEdit::event(event);
  }
};

class NotesDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                        const QModelIndex& /*index*/) const override {
    // The editor has no frame so that it fits inside the fixed row height.
    auto* editor = new NotesEditor(parent);
    editor->setObjectName(QStringLiteral("notesEditor"));
    editor->setFrame(false);
    return editor;
  }
};

// Default widths in pixels of the six columns, in column order; the last column is stretched
// anyway.
constexpr int kColumnWidths[kEntryColumnCount] = {50, 50, 80, 80, 70, 200};

}  // namespace

CCueListDlg::CCueListDlg(QWidget* mainFrame, CueListModel& model)
    : QWidget(mainFrame, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
      model_(model) {
  setObjectName(QStringLiteral("CCueListDlg"));
  setWindowTitle(QStringLiteral("Cue List"));
  setWindowIcon(Artwork::Icon(QStringLiteral("cue-list")));

  tableModel_ = new CueListTableModel(model_, this);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("cueTable"));
  table_->setModel(tableModel_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Editing starts only through the Edit notes command, so clicking or typing in a cell opens no
  // editor.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setItemDelegateForColumn(kColumnNotes, new NotesDelegate(table_));
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->setShowGrid(false);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows are one text line plus 8 pixels high, and fixed so they do not follow their content.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  // Column widths of the segment list, grown where the font needs it.
  for (int column = 0; column < kEntryColumnCount; ++column) {
    // For example, a column with a default of 80 whose sample text measures 70 pixels gets max(80,
    // 86) = 86.
    const int text = table_->fontMetrics().horizontalAdvance(column == kColumnDate ? QStringLiteral("00/00/0000")
                                                              : QStringLiteral("00:00:00 s")) + 16;
    table_->setColumnWidth(column, column == kColumnDate || column == kColumnTime
                                       ? std::max(kColumnWidths[column], text)
                                       : kColumnWidths[column]);
  }
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CCueListDlg::OnTableSelection);
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    // The double-clicked row is selected in the model first, so the edit command acts on that row.
    model_.OnUserSelection(index.row());
    OnCommand(CueListModel::kCmdEditNotes);
  });
  // closeEditor fires however the editor closes. The model is asked to cancel only while it still
  // reports an edit, and the actions are refreshed either way.
  connect(table_->itemDelegateForColumn(kColumnNotes), &QAbstractItemDelegate::closeEditor, this, [this] {
    // Closed without taking the text (Esc): the edit ends with the notes as they were.
    if (model_.IsEditing()) model_.CancelEditNotes();
    UpdateCommands();
  });

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("cueToolBar"));
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->setFloatable(false);
  toolBar_->setMovable(false);
  toolBar_->addAction(AddCommand(CueListModel::kCmdPlay, QStringLiteral("Play"), QStringLiteral("play")));
  toolBar_->addAction(AddCommand(CueListModel::kCmdStop, QStringLiteral("Stop"), QStringLiteral("stop")));
  toolBar_->addSeparator();
  toolBar_->addAction(
      AddCommand(CueListModel::kCmdShowSelection, QStringLiteral("Show selection"), QStringLiteral("show-selection")));
  toolBar_->addSeparator();
  toolBar_->addAction(
      AddCommand(CueListModel::kCmdMoveUp, QStringLiteral("Move selection up"), QStringLiteral("move-up")));
  toolBar_->addAction(
      AddCommand(CueListModel::kCmdMoveDown, QStringLiteral("Move selection down"), QStringLiteral("move-down")));
  toolBar_->addSeparator();
  toolBar_->addAction(AddCommand(CueListModel::kCmdEditNotes, QStringLiteral("Edit notes"), QStringLiteral("edit-notes")));
  toolBar_->addSeparator();
  toolBar_->addAction(
      AddCommand(CueListModel::kCmdRemove, QStringLiteral("Remove from cue list"), QStringLiteral("remove")));
  toolBar_->addSeparator();
  toolBar_->addAction(
      AddCommand(CueListModel::kCmdSave, QStringLiteral("Save cue list contents to a file"), QStringLiteral("save")));
  toolBar_->addAction(AddCommand(CueListModel::kCmdSend, QStringLiteral("Send cue list contents by email"),
                                 QStringLiteral("email")));

  // Keys without a button.
  QAction* space = AddCommand(CueListModel::kCmdPlayKey, QStringLiteral("Play"), {});
  // Space has its own play command id, separate from the Play button's.
  space->setShortcut(QKeySequence(Qt::Key_Space));
  QAction* hide = AddCommand(CueListModel::kCmdHide, QStringLiteral("Cue List\tCtrl-Q"), {});
  hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Both keys are listed because the main keyboard and the keypad send different ones.
  CommandAction(CueListModel::kCmdEditNotes)->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  CommandAction(CueListModel::kCmdRemove)->setShortcut(QKeySequence(Qt::Key_Delete));
  // Every action is added to the window itself, because a window-context shortcut fires only for
  // actions that belong to a widget in the active window.
  for (QAction* action : commands_) {
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(toolBar_);
  column->addWidget(table_, 1);
  resize(600, 260);

  // The window registers as the view last, so the model's callbacks find the table and actions
  // already built.
  model_.SetView(this);
  UpdateCommands();
}

// Detaching from the model keeps it from calling into a destroyed window.
CCueListDlg::~CCueListDlg() { model_.SetView(nullptr); }

QAction* CCueListDlg::AddCommand(int id, const QString& text, const QString& icon) {
  auto* action = new QAction(text, this);
  // CommandAction and UpdateCommands find a command again through the id stored in the action's
  // data.
  action->setData(id);
  action->setToolTip(text);
  action->setStatusTip(text);
  // Key-only commands pass an empty icon name and get no icon.
  if (!icon.isEmpty()) action->setIcon(Artwork::Icon(icon));
  action->setObjectName(QStringLiteral("cueCommand%1").arg(id));
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  commands_.append(action);
  return action;
}

QAction* CCueListDlg::CommandAction(int id) const {
  for (QAction* action : commands_) {
    // The search is linear, and the first action with the id is returned.
    if (action->data().toInt() == id) return action;
  }
  return nullptr;
}

void CCueListDlg::OnCommand(int id) {
  (void)model_.OnCommand(id);
  UpdateCommands();
}

void CCueListDlg::UpdateCommands() {
  for (QAction* action : commands_) action->setEnabled(model_.IsCommandEnabled(action->data().toInt()));
}

bool CCueListDlg::IsEditingNotes() const { return model_.IsEditing(); }

void CCueListDlg::PlaceDefault() {
  QPoint origin(0, 0);
  // Without a parent, the window goes to 100,100 on the screen.
  if (const QWidget* frame = parentWidget()) origin = frame->frameGeometry().topLeft();
  move(origin + QPoint(100, 100));
}

void CCueListDlg::SetFrameShown() {
  frameShown_ = true;
  UpdateCommands();
}

void CCueListDlg::OnViewHint(int /*hint*/) {
  // Hints that come before the main frame was first shown are dropped.
  if (!frameShown_) return;
  // The list itself follows the hints through the document; the window shows the new state.
  UpdateCommands();
}

void CCueListDlg::SetMainWindowActions(const QList<QAction*>& actions) {
  // Actions handed in earlier are removed first, so a later call replaces the set instead of
  // adding to it.
  for (QAction* action : mainActions_) removeAction(action);
  mainActions_.clear();
  QList<QKeySequence> own;
  for (QAction* action : commands_) own += action->shortcuts();
  for (QAction* action : actions) {
    bool clashes = false;
    for (const QKeySequence& key : action->shortcuts()) clashes = clashes || own.contains(key);
    // A main action that shares any key with this window's own commands is left out, so a
    // main-window action on Delete never fires here. Actions without keys are skipped too.
    if (clashes || action->shortcuts().isEmpty()) continue;
    mainActions_.append(action);
    addAction(action);
  }
}

void CCueListDlg::OnTableSelection() {
  // A selection that AfterChange set is already the model's own, so it is not sent back.
  if (following_) return;
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  // With single-row selection at most one row is selected; no selected row is sent as -1.
  model_.OnUserSelection(rows.isEmpty() ? -1 : rows.first().row());
  UpdateCommands();
}

bool CCueListDlg::IsShown() const { return isVisible(); }

void CCueListDlg::Show() {
  show();
  raise();
}

void CCueListDlg::Hide() { hide(); }

void CCueListDlg::BeforeChange(const CueListChange& change) { tableModel_->BeforeChange(change); }

void CCueListDlg::AfterChange(const CueListChange& change) {
  tableModel_->AfterChange(change);
  // Only changes that can move the selected entry resynchronise the table; all others just refresh
  // the commands.
  if (change.kind == CueListChange::kSelection || change.kind == CueListChange::kReset ||
      change.kind == CueListChange::kRemove || change.kind == CueListChange::kMove) {
    // The table shows the model's selection (a move or a removal may have shifted it).
    following_ = true;
    const int selected = model_.GetSelectedIndex();
    if (selected < 0) {
      table_->selectionModel()->clearSelection();
    } else {
      const QModelIndex index = tableModel_->index(selected, 0);
      table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      // Only an explicit selection change scrolls, so a removal or a move does not jump the view.
      if (change.kind == CueListChange::kSelection) table_->scrollTo(index);
    }
    following_ = false;
  }
  UpdateCommands();
}

void CCueListDlg::BeginEditNotes(int index) {
  const QModelIndex cell = tableModel_->index(index, kColumnNotes);
  table_->scrollTo(cell);
  // edit opens the delegate's editor on the notes cell even though the edit triggers are off.
  table_->edit(cell);
  if (table_->indexWidget(cell) == nullptr) model_.CancelEditNotes();  // no editor came up
  UpdateCommands();
}

void CCueListDlg::closeEvent(QCloseEvent* event) {
  // Closing only hides the window: the list stays.
  event->ignore();
  hide();
}

void CCueListDlg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Commands are refreshed on every show, because the model may have changed while the window was
  // hidden.
  UpdateCommands();
}

}  // namespace kestrune
