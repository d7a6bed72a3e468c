// The modal dialogs the document asks for through its host (IDocumentHost): each runs its
// window over a model that holds the dialog's state and rules, and returns true for the
// accepting button ("OK", "&Save", "&Update", "Send") with the model (or the values) as the
// user left them; false for Cancel, Esc or the window's close button, with nothing written.
// The dialogs are modal to `parent` (null: application modal) and are destroyed after the run.
//
// What a dialog needs beyond its model comes as an extra parameter:
// - the login dialog remembers servers, the user name and the password in the log-in store
//   (CKestrunePlay5App::GetLoginStore(), section "HxCli"); the user name's key text comes from
//   the application profile in force (AppSettings(), "Keys"/"UserNameKey"). Over a
//   SettingsStore it reads as CRegOptions with write-defaults does (a value missing from an
//   existing "HxCli" section is written back with its default), except when prefilled. For a
//   link's server it is not shown when LoginDlgModel::RememberedLogin answers;
// - the Save Connection State dialog's "..." asks `picker` for the file (the host's own file
//   picker, so that tests can answer it); without one it runs a QFileDialog itself;
// - the Email Cue List Audio dialog keeps its recent recipients in the application profile
//   ("Email"/"EmailTo_Count", "EmailTo_000"...), AppSettings() unless another store is given.
//
// The Email Options dialog sends its test message on a worker thread and shows that it is busy
// meanwhile (its buttons disabled, a busy cursor, "Sending..." on the button); the dialog cannot
// be closed until the send has ended.
//
// Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/ISettings.h"
#include "session/FileDialogRequest.h"
#include "session/IDocumentHost.h"

class QWidget;

namespace kestrune {

class EmailOptionsModel;
class OpenArchiveDlgModel;
class SaveConnectionDlgModel;
struct EmailSendDlgModel;

// A file picker: the chosen path, or nothing when cancelled.
using FilePicker = std::function<std::optional<std::string>(const FileDialogRequest&)>;

[[nodiscard]] bool RunLoginDialog(QWidget* parent, LoginValues& values, ISettings& loginStore);
[[nodiscard]] bool RunOpenArchiveDialog(QWidget* parent, OpenArchiveDlgModel& model);
[[nodiscard]] bool RunSaveConnectionDialog(QWidget* parent, SaveConnectionDlgModel& model,
                                           const FilePicker& picker = {});
[[nodiscard]] bool RunEmailOptionsDialog(QWidget* parent, EmailOptionsModel& model);
[[nodiscard]] bool RunEmailSendDialog(QWidget* parent, EmailSendDlgModel& model, ISettings& profile = AppSettings());

// A QFileDialog for `request` (open or save, its filter, default extension, initial name and
// overwrite prompt); what RunSaveConnectionDialog uses without a picker. Hosts may use it for
// IDocumentHost::RunFileDialog.
std::optional<std::string> RunQtFileDialog(QWidget* parent, const FileDialogRequest& request);

}  // namespace kestrune
