// The plain message box the dialogs show over themselves (a check that failed, the outcome of
// a test message): the text, one OK button, the application's title as its caption. Modal to
// `parent`; returns when the user has closed it. Main thread.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace kestrune {

inline constexpr const char* kDialogBoxName = "dialogBox";

void ShowDialogBox(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Warning);

}  // namespace kestrune
