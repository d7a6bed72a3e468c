// The login dialog "Kestrune/Quintarel Login": user name (lower case), password and server with
// the recent servers, and the two "Remember" boxes, over LoginDlgModel (which reads and writes
// the log-in store). Modal, main thread.
#pragma once

#include <QDialog>

#include "session/IDocumentHost.h"
#include "session/LoginDlgModel.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace kestrune {

class CLoginDlg : public QDialog {
  Q_OBJECT

 public:
  CLoginDlg(QWidget* parent, LoginDlgModel& model);

  // What OK handed back (valid after the dialog was accepted).
  const LoginValues& Values() const { return values_; }

  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QComboBox* ServerBox() const { return server_; }
  QCheckBox* RememberUserBox() const { return rememberUser_; }
  QCheckBox* RememberPasswordBox() const { return rememberPassword_; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowRememberBoxes();

  LoginDlgModel& model_;
  LoginValues values_;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QComboBox* server_ = nullptr;
  QCheckBox* rememberUser_ = nullptr;
  QCheckBox* rememberPassword_ = nullptr;
  bool focused_ = false;
};

}  // namespace kestrune
