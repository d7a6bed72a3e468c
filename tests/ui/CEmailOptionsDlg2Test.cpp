// The Email Options dialog on screen: its checks with their boxes and focus, locked settings,
// and the test message, sent on a worker to a real SMTP server on loopback while the dialog
// shows that it is busy.
#include "ui/CEmailOptionsDlg2.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/mail/EmailTestSupport.h"
#include "tests/ui/UiTestSupport.h"

using namespace kestrune;

namespace {

// Every SMTP field is filled in, and credentialHost equals the server, so a test can change only
// smtpServer to make the two differ.
EmailJob SampleJob() {
  EmailJob job;
  job.smtp.smtpServer = "smtp.example.com";
  job.smtp.smtpPort = 25;
  job.smtp.userName = "mailer";
  job.smtp.password = "mail pass";
  job.smtp.fromName = "Logger Desk";
  job.smtp.fromAddress = "logger@example.com";
  job.smtp.replyTo = "desk@example.com";
  job.credentialHost = "smtp.example.com";
  return job;
}

// The old text is deleted and the new text typed as key events, so the dialog reacts as it would
// to a user. An empty text only clears the field.
void Replace(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  edit->del();
  QTest::keyClicks(edit, text);
}

TEST(CEmailOptionsDlg2, UpdateChecksTheInput) {
  const QString notUnderstood =
      QStringLiteral("The port number was not understood. Please change it to a number from 1 to 65535.");
  const QString range = QStringLiteral("The port number must be between 1 to 65535.");
  const QString differ = QStringLiteral("The passwords do not match!");
  struct Case {
    const char* name;
    const char* port;
    const char* passwordAgain;  // null: as the password
    QString box;                // empty: accepted
    EmailOptionsField focus;
    uint16_t stored;
  };
  // Port text is trimmed, so "  465 " is accepted. A leading zero, a plus sign or an empty field
  // counts as not understood, and a number outside 1 to 65535 gets the range message. The stored
  // port is checked only for accepted cases.
  const Case cases[] = {
      {"25", "25", nullptr, {}, EmailOptionsField::SmtpServer, 25},
      {"465 with spaces", "  465 ", nullptr, {}, EmailOptionsField::SmtpServer, 465},
      {"65535", "65535", nullptr, {}, EmailOptionsField::SmtpServer, 65535},
      {"0", "0", nullptr, range, EmailOptionsField::SmtpPort, 0},
      {"70000", "70000", nullptr, range, EmailOptionsField::SmtpPort, 0},
      {"65536", "65536", nullptr, range, EmailOptionsField::SmtpPort, 0},
      {"letter", "x", nullptr, notUnderstood, EmailOptionsField::SmtpPort, 0},
      {"leading zero", "025", nullptr, notUnderstood, EmailOptionsField::SmtpPort, 0},
      {"plus", "+25", nullptr, notUnderstood, EmailOptionsField::SmtpPort, 0},
      {"empty", "", nullptr, notUnderstood, EmailOptionsField::SmtpPort, 0},
      {"passwords differ in case", "25", "Mail Pass", differ, EmailOptionsField::Password, 0},
  };
  for (const Case& c : cases) {
    EmailOptionsModel model(SampleJob());
    CEmailOptionsDlg2 dialog(nullptr, model);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Replace(dialog.Edit(EmailOptionsField::SmtpPort), QString::fromLatin1(c.port));
    // A null passwordAgain leaves the confirm field as the dialog filled it, equal to the
    // password.
    if (c.passwordAgain != nullptr) Replace(dialog.PasswordAgainEdit(), QString::fromLatin1(c.passwordAgain));
    // boxes.texts collects the message boxes raised while it exists, so it is made just before the
    // click that may raise them.
    uitest::BoxAnswerer boxes;
    QTest::mouseClick(dialog.UpdateButton(), Qt::LeftButton);
    if (c.box.isEmpty()) {
      EXPECT_TRUE(boxes.texts.isEmpty()) << c.name;
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
      EXPECT_EQ(model.Values().smtpPort, c.stored) << c.name;
    } else {
      EXPECT_EQ(boxes.texts, QStringList{c.box}) << c.name;
      EXPECT_TRUE(dialog.isVisible()) << c.name << ": the dialog stays open";
      // The focus goes back to the field the message is about: the port for port errors, the
      // password when the two passwords differ.
      EXPECT_EQ(dialog.focusWidget(), dialog.Edit(c.focus)) << c.name;
      // A refused update leaves the model holding the 25 from SampleJob.
      EXPECT_EQ(model.Values().smtpPort, 25) << c.name;
    }
  }
}

TEST(CEmailOptionsDlg2, LockedSettingsAreReadOnlyAndTheFocusSkipsThem) {
  EmailJob job = SampleJob();
  job.editable[Index(EmailSetting::SmtpServer)] = false;
  job.editable[Index(EmailSetting::SmtpPort)] = false;
  job.editable[Index(EmailSetting::UseSsl)] = false;
  job.editable[Index(EmailSetting::Password)] = false;
  EmailOptionsModel model(job);
  CEmailOptionsDlg2 dialog(nullptr, model);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The test expects the confirm field to be read-only too, although only Password was locked, and
  // UserName, which stays editable, to get the first focus.
  EXPECT_TRUE(dialog.Edit(EmailOptionsField::SmtpServer)->isReadOnly());
  EXPECT_TRUE(dialog.Edit(EmailOptionsField::SmtpPort)->isReadOnly());
  EXPECT_FALSE(dialog.SslBox()->isEnabled());
  EXPECT_TRUE(dialog.Edit(EmailOptionsField::Password)->isReadOnly());
  EXPECT_TRUE(dialog.PasswordAgainEdit()->isReadOnly());
  EXPECT_FALSE(dialog.Edit(EmailOptionsField::UserName)->isReadOnly());
  EXPECT_EQ(dialog.focusWidget(), dialog.Edit(EmailOptionsField::UserName));
  // The confirm field starts equal to the password, so a dialog left untouched passes the match
  // check.
  EXPECT_EQ(dialog.PasswordAgainEdit()->text(), QStringLiteral("mail pass"));
  EXPECT_EQ(dialog.Edit(EmailOptionsField::SmtpPort)->text(), QStringLiteral("25"));
}

// The note under the password names the one server it goes to, also when a settings page has
// pointed SMTP elsewhere, and follows what the user types.
TEST(CEmailOptionsDlg2, ThePasswordNoteNamesItsServer) {
  EmailJob job = SampleJob();
  // The server now differs from credentialHost, which stays "smtp.example.com", and the note has
  // to name both.
  job.smtp.smtpServer = "relay.elsewhere.net";
  EmailOptionsModel model(job);
  CEmailOptionsDlg2 dialog(nullptr, model);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.PasswordHostNote()->text(),
            QStringLiteral("The stored password belongs to smtp.example.com: it is not sent to relay.elsewhere.net."));
  uitest::SaveShot(dialog, QStringLiteral("dialog-email-options-password-elsewhere"));
  Replace(dialog.Edit(EmailOptionsField::Password), QStringLiteral("typed here"));
  EXPECT_EQ(dialog.PasswordHostNote()->text(), QStringLiteral("The password is sent to relay.elsewhere.net only."));
  // With the password field empty, the note is expected to be empty too.
  Replace(dialog.Edit(EmailOptionsField::Password), QString());
  EXPECT_EQ(dialog.PasswordHostNote()->text(), QString());
}

class EmailOptionsTestMessage : public ::testing::Test {
 protected:
  // Gives each test its own scratch directory, where the SMTP server keeps what it receives.
  testsupport::ScratchDir scratch_{"ui-email-options"};
};

TEST_F(EmailOptionsTestMessage, GoesOutOnAWorkerWhileTheDialogIsBusy) {
  emailtest::SmtpTestServer server(scratch_.Path("smtp"), {});
  // A port of 0 would leave no server to send to, so the test stops there.
  ASSERT_NE(server.Port(), 0);
  EmailJob job = SampleJob();
  job.smtp.smtpServer = "127.0.0.1";
  // With no user name and password the send is expected to need no login, and both password fields
  // are cleared below so they still match.
  job.smtp.userName.clear();
  job.smtp.password.clear();
  EmailOptionsModel model(job);
  CEmailOptionsDlg2 dialog(nullptr, model);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Replace(dialog.Edit(EmailOptionsField::SmtpPort), QString::number(server.Port()));
  Replace(dialog.Edit(EmailOptionsField::Password), QString());
  Replace(dialog.PasswordAgainEdit(), QString());
  uitest::BoxAnswerer boxes;

  // No plausible address: refused before anything is sent.
  Replace(dialog.Edit(EmailOptionsField::TestDestination), QStringLiteral("nobody"));
  // The check runs before any send starts, so the dialog is not busy and the focus returns to the
  // address field.
  QTest::mouseClick(dialog.TestButton(), Qt::LeftButton);
  EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("The test email address does not appear to be valid!")});
  EXPECT_FALSE(dialog.IsSendingTest());
  EXPECT_EQ(dialog.focusWidget(), dialog.Edit(EmailOptionsField::TestDestination));

  boxes.texts.clear();
  // Spaces around a valid address are accepted.
  Replace(dialog.Edit(EmailOptionsField::TestDestination), QStringLiteral(" tester@example.com "));
  // The spy is made before the click, so it cannot miss a quick finish.
  QSignalSpy finished(&dialog, &CEmailOptionsDlg2::TestFinished);
  QTest::mouseClick(dialog.TestButton(), Qt::LeftButton);
  // While the send runs, both buttons are disabled and the Test button's text shows the send in
  // progress.
  ASSERT_TRUE(dialog.IsSendingTest());
  EXPECT_FALSE(dialog.TestButton()->isEnabled());
  EXPECT_FALSE(dialog.UpdateButton()->isEnabled());
  EXPECT_EQ(dialog.TestButton()->text(), QStringLiteral("Sending test message..."));
  uitest::SaveShot(dialog, QStringLiteral("dialog-email-options-sending"));
  dialog.accept();  // "&Update" waits for the send
  // The accept above is held back while the send runs, so the dialog stays open.
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_TRUE(finished.wait(60000));
  // The signal's first argument tells whether the send succeeded.
  EXPECT_TRUE(finished.first().first().toBool());
  // The result box is checked by polling for up to 5 seconds, letting the event loop run until it
  // appears.
  QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("The test email was sent OK.")}, 5000);
  EXPECT_TRUE(dialog.TestButton()->isEnabled());
  EXPECT_EQ(dialog.TestButton()->text(), QStringLiteral("Send Test Message"));
  ASSERT_TRUE(server.Received(1));
  // The server keeps each message in its own directory, numbered from 1, with the mail in
  // message.eml.
  const std::string mail = testsupport::ReadText(server.Message(1) + "/message.eml");
  EXPECT_NE(mail.find("Test message from Kestrune client"), std::string::npos);
  EXPECT_NE(mail.find("This is a test message from Kestrune client."), std::string::npos);
  EXPECT_NE(mail.find("tester@example.com"), std::string::npos);
  uitest::SaveShot(dialog, QStringLiteral("dialog-email-options"));

  // A server that refuses: the mailer's error text in the box, and the dialog stays.
  boxes.texts.clear();
  const emailtest::RefusingPort refusing;
  // Only the port changes, so the failure comes from the refused connection and not from the rest
  // of the settings.
  Replace(dialog.Edit(EmailOptionsField::SmtpPort), QString::number(refusing.Port()));
  QTest::mouseClick(dialog.TestButton(), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(60000));
  // last() reads the second result, because the spy still holds the first send.
  EXPECT_FALSE(finished.last().first().toBool());
  QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 5000);
  // The mailer's error text is not fixed here. The test checks only that there is one box, that it
  // has text and that it is not the success message.
  EXPECT_FALSE(boxes.texts.first().isEmpty());
  EXPECT_NE(boxes.texts.first(), QStringLiteral("The test email was sent OK."));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(EmailOptionsTestMessage, CancelCutsAHangingSendShort) {
  const emailtest::SilentPort silent;  // takes the connection and never answers
  EmailJob job = SampleJob();
  job.smtp.smtpServer = "127.0.0.1";
  job.smtp.smtpPort = silent.Port();
  EmailOptionsModel model(job);
  CEmailOptionsDlg2 dialog(nullptr, model);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Replace(dialog.Edit(EmailOptionsField::TestDestination), QStringLiteral("tester@example.com"));
  uitest::BoxAnswerer boxes;
  QSignalSpy finished(&dialog, &CEmailOptionsDlg2::TestFinished);
  QTest::mouseClick(dialog.TestButton(), Qt::LeftButton);
  ASSERT_TRUE(dialog.IsSendingTest());
  // Escape while the send hangs makes it finish with a failure, closes the dialog as rejected and
  // shows no box.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_FALSE(finished.first().first().toBool());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(boxes.texts.isEmpty());
}

}  // namespace
