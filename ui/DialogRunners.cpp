/*
 * Shows the application's modal dialogs and converts their results into the callers' return
 * values. Every runner except the login one builds its window over the caller's model and reports
 * true only for QDialog::Accepted. The login runner can skip its dialog entirely, and it may read
 * through a CRegOptions wrapper. RunQtFileDialog converts a '|'-separated filter string into Qt
 * name filters and returns the first chosen path.
 */
#include "ui/DialogRunners.h"

#include <QFileDialog>
#include <QStringList>

#include "credentials/KeySettings.h"
#include "mail/EmailOptionsModel.h"
#include "mail/EmailSendDlgModel.h"
#include "session/LoginDlgModel.h"
#include "session/OpenArchiveDlgModel.h"
#include "session/SaveConnectionDlgModel.h"
#include "settings/CRegOptions.h"
#include "ui/CEmailOptionsDlg2.h"
#include "ui/CLoginDlg.h"
#include "ui/COpenArchiveDlg.h"
#include "ui/CSaveConnectionDlg.h"
#include "ui/CSendEmailDlg.h"

namespace kestrune {

namespace {

// "Text (*.a)|*.a|Other|*.b;*.c||" -> {"Text (*.a)", "Other (*.b *.c)"}.
QStringList QtFilters(const std::string& filter) {
  // Parts come in pairs, a description and then its patterns. A trailing unpaired part is ignored
  // by the loop bound.
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // An empty description ends the list, as the empty parts after a closing "||" do.
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // A description that already has a '(' is kept as written. Otherwise its patterns are
    // appended, so "Other" with "*.b;*.c" becomes "Other (*.b *.c)".
    filters.append(parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters;
}

}  // namespace

bool RunLoginDialog(QWidget* parent, LoginValues& values, ISettings& loginStore) {
  // The application's log-in store is read as its registry accessor reads it: a value missing
  // from the section is written back with its default, so that it can be found and changed.
  // A prefilled dialog writes nothing.
  CRegOptions options(true);
  // The caller's store is used as given unless it is a SettingsStore and the values are not
  // prefilled. Only then is it wrapped in a CRegOptions, which writes defaults back.
  ISettings* store = &loginStore;
  if (auto* settingsStore = dynamic_cast<SettingsStore*>(&loginStore); settingsStore != nullptr && !values.prefilled) {
    options.Attach(*settingsStore);
    store = &options;
  }
  LoginDlgModel model(*store, values, KeyText(KeyTextId::UserNameKey));
  // A link to a server the user logs in to with a remembered password needs no dialog.
  if (const std::optional<LoginValues> remembered = model.RememberedLogin()) {
    values = *remembered;
    return true;
  }
  CLoginDlg dialog(parent, model);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The values are copied back only on accept, so a cancel leaves the caller's values untouched.
  values = dialog.Values();
  return true;
}

bool RunOpenArchiveDialog(QWidget* parent, OpenArchiveDlgModel& model) {
  COpenArchiveDlg dialog(parent, model);
  return dialog.exec() == QDialog::Accepted;
}

bool RunSaveConnectionDialog(QWidget* parent, SaveConnectionDlgModel& model, const FilePicker& picker) {
  CSaveConnectionDlg dialog(parent, model, picker);
  return dialog.exec() == QDialog::Accepted;
}

bool RunEmailOptionsDialog(QWidget* parent, EmailOptionsModel& model) {
  CEmailOptionsDlg2 dialog(parent, model);
  return dialog.exec() == QDialog::Accepted;
}

bool RunEmailSendDialog(QWidget* parent, EmailSendDlgModel& model, ISettings& profile) {
  CSendEmailDlg dialog(parent, model, profile);
  return dialog.exec() == QDialog::Accepted;
}

std::optional<std::string> RunQtFileDialog(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent);
  // Save mode accepts a name that does not exist yet; open mode requires an existing file.
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = QtFilters(request.filter);
  // With no usable filter the dialog keeps its own default filter.
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  // The overwrite confirmation is turned off only for saves that ask for no prompt.
  if (request.save && !request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!request.initialName.empty()) dialog.selectFile(QString::fromStdString(request.initialName));
  // An accepted dialog with no selection counts as cancelled; otherwise the first selected file is
  // returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace kestrune
