// The "Email Cue List Audio" dialog: the sender (read only), the recipient with the recent
// recipients ("Email"/"EmailTo_Count", "EmailTo_000"... of the application profile), the
// subject, the attachment's type (".ap3" or ".mp3") and the message text (Enter makes a new
// line). "Send" hands the form back in the model and remembers the recipient; the document
// checks the values. Modal, main thread.
#pragma once

#include <QDialog>

#include "mail/EmailSendDlgModel.h"
#include "ui/RecentCombo.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kestrune {

class ISettings;

class CSendEmailDlg : public QDialog {
  Q_OBJECT

 public:
  CSendEmailDlg(QWidget* parent, EmailSendDlgModel& model, ISettings& profile);

  QLineEdit* FromEdit() const { return from_; }
  QComboBox* ToBox() const { return to_; }
  QLineEdit* SubjectEdit() const { return subject_; }
  QRadioButton* Ap3Button() const { return ap3_; }
  QRadioButton* Mp3Button() const { return mp3_; }
  QPlainTextEdit* MessageEdit() const { return message_; }
  QPushButton* SendButton() const { return send_; }

  void accept() override;

 private:
  EmailSendDlgModel& model_;
  ISettings& profile_;
  QLineEdit* from_ = nullptr;
  QComboBox* to_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QRadioButton* ap3_ = nullptr;
  QRadioButton* mp3_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  QPushButton* send_ = nullptr;
  RecentCombo recipients_;
};

}  // namespace kestrune
