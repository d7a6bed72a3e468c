// The Save Connection State dialog: the file's path with "..." to choose it, and the two boxes
// "Save password (password will be encrypted for this PC only)" and "Save archive name and
// audio selection info", over SaveConnectionDlgModel. "&Save" is enabled once a path is
// given. Modal, main thread.
#pragma once

#include <QDialog>

#include "ui/DialogRunners.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kestrune {

class SaveConnectionDlgModel;

class CSaveConnectionDlg : public QDialog {
  Q_OBJECT

 public:
  // `picker` answers "..." (null: a QFileDialog).
  CSaveConnectionDlg(QWidget* parent, SaveConnectionDlgModel& model, FilePicker picker);

  QLineEdit* PathEdit() const { return path_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* SaveButton() const { return save_; }
  QCheckBox* SavePasswordBox() const { return savePassword_; }
  QCheckBox* SaveArchiveBox() const { return saveArchive_; }

  void accept() override;

 private:
  void Browse();

  SaveConnectionDlgModel& model_;
  FilePicker picker_;
  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* save_ = nullptr;
  QCheckBox* savePassword_ = nullptr;
  QCheckBox* saveArchive_ = nullptr;
};

}  // namespace kestrune
