#include "ui/DialogBox.h"

#include <QApplication>

void ShowDialogBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
  QString caption = QApplication::applicationDisplayName();
  if (caption.isEmpty()) caption = QStringLiteral("Kestrune/Quintarel Archive Player");
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  box.setObjectName(QString::fromLatin1(kDialogBoxName));
  box.exec();
}
