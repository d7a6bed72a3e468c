// The "Email Options" dialog: the SMTP server, port and SSL, the SMTP log-in, the sender and
// reply-to addresses, and a test message to any address, over EmailOptionsModel. Settings the
// server locked are read-only (the SSL box disabled). A note under the password says which
// server the password is sent to (the only one it belongs to). "&Update" and "Send Test Message" check
// the input first and show what is wrong in a box, with the focus on that box's field.
//
// The test message goes out on a worker thread: meanwhile the dialog shows that it is busy
// ("Send Test Message" reads "Sending test message...", "&Update" is disabled, a busy cursor),
// and Cancel or Esc aborts the send and closes the dialog once the worker has stopped. The
// outcome is a box: "The test email was sent OK." or the mailer's error text.
// Modal, main thread.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

#include "foundation/SerialWorker.h"
#include "mail/EmailOptionsModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrune {

class CEmailOptionsDlg2 : public QDialog {
  Q_OBJECT

 public:
  CEmailOptionsDlg2(QWidget* parent, EmailOptionsModel& model);
  ~CEmailOptionsDlg2() override;

  QLineEdit* Edit(EmailOptionsField field) const;
  QLineEdit* PasswordAgainEdit() const { return passwordAgain_; }
  QCheckBox* SslBox() const { return ssl_; }
  QLabel* PasswordHostNote() const { return passwordHost_; }
  QPushButton* UpdateButton() const { return update_; }
  QPushButton* TestButton() const { return test_; }
  bool IsSendingTest() const { return testSerial_ != 0; }

  void accept() override;
  void reject() override;

 signals:
  // The test message's send has ended (its box is about to show).
  void TestFinished(bool sent);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool Check();
  void SendTest();
  void OnTestDone(intptr_t serial);
  void Focus(EmailOptionsField field);
  EmailOptionsInput Input() const;
  void ShowPasswordHost();

  EmailOptionsModel& model_;
  QLineEdit* server_ = nullptr;
  QLineEdit* port_ = nullptr;
  QCheckBox* ssl_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* passwordAgain_ = nullptr;
  QLabel* passwordHost_ = nullptr;
  QLineEdit* fromName_ = nullptr;
  QLineEdit* fromAddress_ = nullptr;
  QLineEdit* replyTo_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QPushButton* test_ = nullptr;
  QPushButton* update_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool focused_ = false;
  bool closeWhenSent_ = false;
  struct TestOutcome {
    bool sent = false;
    QString errorText;
  };
  intptr_t testSerial_ = 0;  // the test message being sent; 0: none
  SerialWorker<TestOutcome> worker_;
};

}  // namespace kestrune
