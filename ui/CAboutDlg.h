// The About box: the application icon, the program's name with its version, and OK.
// Modal, main thread.
#pragma once

#include <QDialog>

class QLabel;

namespace kestrune {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // "Kestrune/Quintarel Archive Player v" followed by the program's version.
  [[nodiscard]] static QString VersionText();
  [[nodiscard]] QLabel* VersionLabel() const { return version_; }

 private:
  QLabel* version_ = nullptr;
};

}  // namespace kestrune
