// The login dialog on screen: the remember flows over two runs through the real dialog, the
// typed text rules, the prefilled mode, the focus, and a link's server.
#include "ui/CLoginDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "credentials/TextScrambler.h"
#include "foundation/MemorySettings.h"
#include "settings/SettingsStore.h"
#include "tests/support/Files.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/DialogRunners.h"

using namespace kestrune;

namespace {


// Runs `run` with the dialog that RunLoginDialog shows, once it runs modally.
bool RunAnswered(LoginValues& values, ISettings& store, const std::function<void(CLoginDlg&)>& answer) {
  // A zero-delay timer runs once the event loop turns, which is inside the modal dialog's own
  // loop, so the active modal widget is the dialog. An ASSERT in the lambda returns from the
  // lambda only.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answer(*dialog);
  });
  // Judging by these tests, the result is true when the dialog is accepted and false when it is
  // cancelled or rejected.
  return RunLoginDialog(nullptr, values, store);
}

void Type(QWidget* box, const QString& text) {
  box->setFocus();
  QTest::keyClicks(box, text);
}

TEST(CLoginDlg, RememberBothThenTheNextRunOpensFilledIn) {
  MemorySettings store;
  LoginValues values;
  ASSERT_TRUE(RunAnswered(values, store, [](CLoginDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kestrune/Quintarel Login"));
    EXPECT_EQ(dialog.focusWidget(), dialog.UserEdit());
    Type(dialog.UserEdit(), QStringLiteral("Studio.User"));
    // Capital letters are typed in as lower case.
    EXPECT_EQ(dialog.UserEdit()->text(), QStringLiteral("studio.user"));  // lower case as typed
    Type(dialog.PasswordEdit(), QStringLiteral("Pa55 word"));
    dialog.ServerBox()->setEditText(QStringLiteral("127.0.0.1:9020"));
    // Ticking the password box also ticks the user box and disables it, so a password is never
    // kept without its user name.
    QTest::mouseClick(dialog.RememberPasswordBox(), Qt::LeftButton);
    EXPECT_TRUE(dialog.RememberUserBox()->isChecked());
    EXPECT_FALSE(dialog.RememberUserBox()->isEnabled());
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);  // OK is the default button
  }));
  EXPECT_EQ(values.user, "studio.user");
  EXPECT_EQ(values.password, "Pa55 word");
  EXPECT_EQ(values.server, "127.0.0.1:9020");
  // Scrambled in the store, never in the clear.
  EXPECT_EQ(store.GetString("HxCli", "Username", "").find("studio"), std::string::npos);
  EXPECT_EQ(store.GetString("HxCli", "Password", "").find("Pa55"), std::string::npos);
  TextScrambler underUser;
  // The password is scrambled with the user name as its key, so unscrambling under that name gets
  // it back.
  underUser.SetKeyText("studio.user");
  std::string password;
  ASSERT_TRUE(underUser.Unscramble(store.GetString("HxCli", "Password", ""), password));
  EXPECT_EQ(password, "Pa55 word");

  LoginValues again;
  ASSERT_TRUE(RunAnswered(again, store, [](CLoginDlg& dialog) {
    EXPECT_EQ(dialog.UserEdit()->text(), QStringLiteral("studio.user"));
    EXPECT_EQ(dialog.PasswordEdit()->text(), QStringLiteral("Pa55 word"));
    EXPECT_TRUE(dialog.RememberUserBox()->isChecked());
    EXPECT_FALSE(dialog.RememberUserBox()->isEnabled());
    EXPECT_TRUE(dialog.RememberPasswordBox()->isChecked());
    EXPECT_EQ(dialog.ServerBox()->currentText(), QStringLiteral("127.0.0.1:9020"));
    // The server box can be edited, so the focus may sit in its child editor rather than on the
    // box itself.
    EXPECT_TRUE(dialog.ServerBox()->isAncestorOf(dialog.focusWidget()) ||
                dialog.focusWidget() == dialog.ServerBox());
    uitest::SaveShot(dialog, QStringLiteral("dialog-login"));
    // Unticking the password box gives the user's box back.
    QTest::mouseClick(dialog.RememberPasswordBox(), Qt::LeftButton);
    EXPECT_TRUE(dialog.RememberUserBox()->isEnabled());
    dialog.accept();
  }));
  // After the password box is unticked, the user name stays remembered, the password is not, and
  // the stored password is emptied.
  EXPECT_EQ(store.GetInt("HxCli", "SaveUsername", -1), 1);
  EXPECT_EQ(store.GetInt("HxCli", "SavePassword", -1), 0);
  EXPECT_EQ(store.GetString("HxCli", "Password", "?"), "");

  // The third run has the user name and waits for the password.
  LoginValues third;
  // Escape cancels, so the run returns false.
  EXPECT_FALSE(RunAnswered(third, store, [](CLoginDlg& dialog) {
    EXPECT_EQ(dialog.UserEdit()->text(), QStringLiteral("studio.user"));
    EXPECT_EQ(dialog.PasswordEdit()->text(), QString());
    EXPECT_EQ(dialog.focusWidget(), dialog.PasswordEdit());
    dialog.ServerBox()->setEditText(QStringLiteral("another:9020"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
  }));
  // The server typed before cancelling is not added to the list, so the count stays 1.
  EXPECT_EQ(store.GetInt("HxCli", "ServerCount", 0), 1);  // Cancel writes nothing
}

TEST(CLoginDlg, TypedTextRules) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    const char* expectUser;
    int expectPasswordLength;
  };
  // The user name is cut to its first 31 characters and the 40-character password to 31, and
  // capitals become lower case.
  const Case cases[] = {
      {"capitals", "ADMIN", "x", "admin", 1},
      {"long user", "abcdefghijklmnopqrstuvwxyz0123456789", "x", "abcdefghijklmnopqrstuvwxyz01234", 1},
      {"long password", "u", "0123456789012345678901234567890123456789", "u", 31},
  };
  for (const Case& c : cases) {
    MemorySettings store;
    // The model is built directly here, with an empty store and empty values, so the dialog is
    // tested without RunLoginDialog.
    LoginDlgModel model(store, LoginValues{}, "Ux5Rq");
    CLoginDlg dialog(nullptr, model);
    dialog.show();
    Type(dialog.UserEdit(), QString::fromLatin1(c.user));
    Type(dialog.PasswordEdit(), QString::fromLatin1(c.password));
    dialog.ServerBox()->setEditText(QStringLiteral("s"));
    dialog.accept();
    EXPECT_EQ(dialog.Values().user, c.expectUser) << c.name;
    EXPECT_EQ(static_cast<int>(dialog.Values().password.size()), c.expectPasswordLength) << c.name;
  }
}

TEST(CLoginDlg, PrefilledAsksForThePasswordOnly) {
  MemorySettings store;
  ASSERT_TRUE(store.WriteInt("HxCli", "ServerCount", 1));
  ASSERT_TRUE(store.WriteString("HxCli", "Server_A", "old:9020"));
  // The last field set to true is the one the prefilled runs in this file use. With it, the dialog
  // shows the given user and server and asks only for the password.
  LoginValues values{"operator", "", "studio:9020", true};
  ASSERT_TRUE(RunAnswered(values, store, [](CLoginDlg& dialog) {
    EXPECT_EQ(dialog.UserEdit()->text(), QStringLiteral("operator"));
    EXPECT_EQ(dialog.PasswordEdit()->text(), QString());
    EXPECT_FALSE(dialog.RememberUserBox()->isEnabled());
    EXPECT_FALSE(dialog.RememberPasswordBox()->isEnabled());
    EXPECT_FALSE(dialog.RememberUserBox()->isChecked());
    EXPECT_EQ(dialog.ServerBox()->currentText(), QStringLiteral("studio:9020"));
    EXPECT_EQ(dialog.focusWidget(), dialog.PasswordEdit());
    Type(dialog.PasswordEdit(), QStringLiteral("secret"));
    dialog.ServerBox()->setEditText(QStringLiteral("elsewhere"));
    dialog.accept();
  }));
  EXPECT_EQ(values.password, "secret");
  // The text typed into the server box is ignored: the values keep the given server, and the
  // stored list and its first entry stay as they were.
  EXPECT_EQ(values.server, "studio:9020");
  EXPECT_EQ(store.GetInt("HxCli", "ServerCount", 0), 1);
  EXPECT_EQ(store.GetString("HxCli", "Server_A", ""), "old:9020");
  // The prefilled run does not write the remember settings.
  EXPECT_FALSE(store.Contains("HxCli", "SaveUsername"));
}

TEST(CLoginDlg, TheLogInStoreGetsItsMissingValuesWrittenBack) {
  const testsupport::ScratchDir scratch("ui-login-store");
  // A real settings file in the scratch directory, so the test can ask whether a section exists.
  SettingsStore store(scratch.Path("Kestrune.ini"));
  LoginValues values;
  EXPECT_FALSE(RunAnswered(values, store, [](CLoginDlg& dialog) { dialog.reject(); }));
  // Cancelling with no section yet writes nothing at all.
  EXPECT_FALSE(store.HasSection("HxCli")) << "no section: nothing written";
  // Writing one value creates the section. After that, a cancelled run that is not prefilled fills
  // in the missing ServerCount and SavePassword with 0, and a prefilled run still writes nothing.
  ASSERT_TRUE(store.WriteInt("HxCli", "SaveUsername", 0));
  LoginValues prefilled{"u", "", "s", true};
  EXPECT_FALSE(RunAnswered(prefilled, store, [](CLoginDlg& dialog) { dialog.reject(); }));
  EXPECT_FALSE(store.Contains("HxCli", "ServerCount")) << "prefilled: nothing written";
  EXPECT_FALSE(RunAnswered(values, store, [](CLoginDlg& dialog) { dialog.reject(); }));
  EXPECT_TRUE(store.Contains("HxCli", "ServerCount"));
  EXPECT_EQ(store.GetInt("HxCli", "ServerCount", 9), 0);
  EXPECT_EQ(store.GetInt("HxCli", "SavePassword", 9), 0);
}

// A link's server: the dialog opens on it; once the password is remembered, a link to a server
// used before logs in without the dialog, and one to a server never used still shows it.
TEST(CLoginDlg, ALinksServerOpensTheDialogOnItOrUsesTheRememberedLogIn) {
  MemorySettings store;
  LoginValues link;
  link.server = "logger.example:9020";
  link.serverOfLink = true;
  ASSERT_TRUE(RunAnswered(link, store, [](CLoginDlg& dialog) {
    EXPECT_EQ(dialog.ServerBox()->currentText(), QStringLiteral("logger.example:9020"));
    Type(dialog.UserEdit(), QStringLiteral("anna"));
    Type(dialog.PasswordEdit(), QStringLiteral("secret"));
    QTest::mouseClick(dialog.RememberPasswordBox(), Qt::LeftButton);
    dialog.accept();
  }));
  // The link's server is kept as given.
  EXPECT_EQ(link.server, "logger.example:9020");

  LoginValues again;
  // The link names the server with capitals and without the port, and it still counts as the
  // server used before. The values keep the link's own text.
  again.server = "LOGGER.example";
  again.serverOfLink = true;
  // RunLoginDialog is called without a timer to answer it, so a dialog shown here would wait for
  // ever.
  ASSERT_TRUE(RunLoginDialog(nullptr, again, store)) << "no dialog: it would wait here";
  EXPECT_EQ(again.user, "anna");
  EXPECT_EQ(again.password, "secret");
  EXPECT_EQ(again.server, "LOGGER.example");

  LoginValues stranger;
  stranger.server = "logger.evil:9020";
  stranger.serverOfLink = true;
  // A link to a server never used shows the dialog on that server, and rejecting it returns false.
  EXPECT_FALSE(RunAnswered(stranger, store, [](CLoginDlg& dialog) {
    EXPECT_EQ(dialog.ServerBox()->currentText(), QStringLiteral("logger.evil:9020"));
    dialog.reject();
  }));
}

}  // namespace
