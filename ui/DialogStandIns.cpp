// Stand-ins until the dialogs arrive: every dialog is cancelled, the cue list window is empty.
#include <QTableView>
#include <QToolBar>

#include "cuelist/CueListModel.h"
#include "ui/CCueListDlg.h"
#include "ui/DialogRunners.h"

// Each of these runners returns false, and the file dialog returns no path, without showing
// anything, so callers always take their cancel branch.
bool RunLoginDialog(QWidget*, LoginValues&, ISettings&) { return false; }
bool RunOpenArchiveDialog(QWidget*, OpenArchiveDlgModel&) { return false; }
bool RunSaveConnectionDialog(QWidget*, SaveConnectionDlgModel&, const FilePicker&) { return false; }
bool RunEmailOptionsDialog(QWidget*, EmailOptionsModel&) { return false; }
bool RunEmailSendDialog(QWidget*, EmailSendDlgModel&, ISettings&) { return false; }
std::optional<std::string> RunQtFileDialog(QWidget*, const FileDialogRequest&) { return std::nullopt; }

// The table and toolbar are children of the window and are deleted with it. The window registers
// itself with the model as its view.
CCueListDlg::CCueListDlg(QWidget* mainFrame, CueListModel& model) : QWidget(mainFrame, Qt::Tool), model_(model) {
  table_ = new QTableView(this);
  toolBar_ = new QToolBar(this);
  model_.SetView(this);
}
// Clears the view on the model, so the model is not left pointing at a destroyed window.
CCueListDlg::~CCueListDlg() { model_.SetView(nullptr); }
void CCueListDlg::PlaceDefault() {}
void CCueListDlg::SetFrameShown() { frameShown_ = true; }
void CCueListDlg::OnViewHint(int) {}
void CCueListDlg::SetMainWindowActions(const QList<QAction*>& actions) { mainActions_ = actions; }
void CCueListDlg::UpdateCommands() {}
// Gives no action for any command id, so callers must cope with null.
QAction* CCueListDlg::CommandAction(int) const { return nullptr; }
// Always reports that no notes edit is in progress.
bool CCueListDlg::IsEditingNotes() const { return false; }
// Visibility comes straight from the QWidget.
bool CCueListDlg::IsShown() const { return isVisible(); }
void CCueListDlg::Show() { show(); }
void CCueListDlg::Hide() { hide(); }
void CCueListDlg::BeforeChange(const CueListChange&) {}
void CCueListDlg::AfterChange(const CueListChange&) {}
void CCueListDlg::BeginEditNotes(int) {}
void CCueListDlg::closeEvent(QCloseEvent*) {}
void CCueListDlg::showEvent(QShowEvent*) {}
#include "moc_CCueListDlg.cpp"
