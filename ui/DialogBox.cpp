#include "ui/DialogBox.h"

#include "ui/CMainFrame.h"

namespace kestrune {

void ShowDialogBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
  // The program's title, as the main window's boxes have it (the display name Qt makes up is
  // the file name of the program).
  QMessageBox box(icon, QString::fromLatin1(CMainFrame::kAppTitle), text, QMessageBox::Ok, parent);
  box.setObjectName(QString::fromLatin1(kDialogBoxName));
  box.exec();
}

}  // namespace kestrune
