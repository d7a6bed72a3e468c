// The Email Cue List Audio dialog on screen: what it shows, what "Send" hands back, and the
// recent recipients over two runs.
#include "ui/CSendEmailDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "foundation/MemorySettings.h"
#include "tests/ui/UiTestSupport.h"

using namespace kestrune;

namespace {

// saveFormat 1 shows as the MP3 button checked; choosing AP3 hands back 0.
EmailSendDlgModel Sample() {
  EmailSendDlgModel model;
  model.fromName = "Logger Desk";
  model.fromAddress = "logger@example.com";
  model.form.subject = "Kestrune audio email";
  model.form.message =
      "The attached audio file includes the following time segment(s) from Kestrune archive 'Studio A':\r\n\r\n"
      "1: 05/15/24 12:00:00, starts at offset 00:00.000, duration 00:30.000\r\n";
  model.form.saveFormat = 1;
  return model;
}

TEST(CSendEmailDlg, SendHandsBackTheFormAndRemembersTheRecipient) {
  MemorySettings profile;
  // The recent recipients are stored as a count and keys numbered from EmailTo_000.
  ASSERT_TRUE(profile.WriteInt("Email", "EmailTo_Count", 2));
  ASSERT_TRUE(profile.WriteString("Email", "EmailTo_000", "editor@example.com"));
  ASSERT_TRUE(profile.WriteString("Email", "EmailTo_001", "archive@example.com"));
  {
    EmailSendDlgModel model = Sample();
    CSendEmailDlg dialog(nullptr, model, profile);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Email Cue List Audio"));
    EXPECT_EQ(dialog.FromEdit()->text(), QStringLiteral("Logger Desk <logger@example.com>"));
    EXPECT_TRUE(dialog.FromEdit()->isReadOnly());
    EXPECT_EQ(dialog.ToBox()->count(), 2);
    EXPECT_EQ(dialog.ToBox()->currentText(), QStringLiteral("editor@example.com"));
    // Focus starts in the recipient box, either on it or on its editable child.
    EXPECT_TRUE(dialog.ToBox()->isAncestorOf(dialog.focusWidget()) ||
                dialog.focusWidget() == dialog.ToBox());
    EXPECT_TRUE(dialog.Mp3Button()->isChecked());
    EXPECT_FALSE(dialog.Ap3Button()->isChecked());
    EXPECT_TRUE(dialog.MessageEdit()->toPlainText().startsWith(QStringLiteral("The attached audio file")));
    uitest::SaveShot(dialog, QStringLiteral("dialog-email-send"));

    dialog.ToBox()->setEditText(QStringLiteral("producer@example.com"));
    QTest::keyClick(dialog.ToBox()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter in the recipient box does not send";
    dialog.SubjectEdit()->setText(QStringLiteral("Morning show"));
    QTest::mouseClick(dialog.Ap3Button(), Qt::LeftButton);
    // Enter in the message makes a new line and does not send.
    dialog.MessageEdit()->moveCursor(QTextCursor::End);
    dialog.MessageEdit()->setFocus();
    QTest::keyClicks(dialog.MessageEdit(), QStringLiteral("Thanks"));
    // Return inserts a line break, which comes back in the form as a plain "\n".
    QTest::keyClick(dialog.MessageEdit(), Qt::Key_Return);
    QTest::keyClicks(dialog.MessageEdit(), QStringLiteral("Ann"));
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.SendButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.form.recipient, "producer@example.com");
    EXPECT_EQ(model.form.subject, "Morning show");
    EXPECT_EQ(model.form.saveFormat, 0);
    EXPECT_NE(model.form.message.find("Thanks\nAnn"), std::string::npos);
  }
  // The new recipient is added at the top, so the count goes from 2 to 3 and EmailTo_000 holds it.
  EXPECT_EQ(profile.GetInt("Email", "EmailTo_Count", 0), 3);
  EXPECT_EQ(profile.GetString("Email", "EmailTo_000", ""), "producer@example.com");

  // The next run has the new recipient at the top; Cancel writes nothing.
  EmailSendDlgModel model = Sample();
  CSendEmailDlg dialog(nullptr, model, profile);
  dialog.show();
  EXPECT_EQ(dialog.ToBox()->currentText(), QStringLiteral("producer@example.com"));
  // The previous top recipient moves down to index 1.
  EXPECT_EQ(dialog.ToBox()->itemText(1), QStringLiteral("editor@example.com"));
  dialog.ToBox()->setEditText(QStringLiteral("someone@example.com"));
  // After Cancel the edited recipient is not stored, and the top entry is unchanged.
  dialog.reject();
  EXPECT_EQ(profile.GetString("Email", "EmailTo_000", ""), "producer@example.com");
}

}  // namespace
