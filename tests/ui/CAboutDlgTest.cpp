/*
 * Opens the About dialog and checks its title, the version line and its icon, then shows it, saves
 * a screenshot and checks that the version label is wide enough for its whole text. Finally it
 * finds the default button, checks that it reads OK, clicks it and expects the dialog to be
 * accepted and hidden.
 */
#include "ui/CAboutDlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "tests/ui/UiTestSupport.h"

using namespace kestrune;

namespace {

TEST(CAboutDlg, ShowsTheVersionTextAndClosesWithOk) {
  CAboutDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Kestrune/Quintarel Archive Player"));
  EXPECT_EQ(dialog.VersionLabel()->text(),
            QStringLiteral("Kestrune/Quintarel Archive Player v2.5.21"));
  // The icon label is found by its object name, so renaming it breaks this lookup.
  auto* icon = dialog.findChild<QLabel*>(QStringLiteral("icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->pixmap().isNull());

  // The label width only means something after the dialog is laid out and exposed.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  uitest::SaveShot(dialog, QStringLiteral("about"));
  // The whole text fits: the label is as wide as its text needs.
  EXPECT_GE(dialog.VersionLabel()->width(),
            dialog.VersionLabel()->fontMetrics().horizontalAdvance(dialog.VersionLabel()->text()));

  QPushButton* ok = nullptr;
  // The OK button is identified as the default button, not by its text; if several are default,
  // the last one found wins.
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->isDefault()) ok = button;
  }
  ASSERT_NE(ok, nullptr);
  // Removing '&' ignores any mnemonic marker in the label.
  EXPECT_EQ(ok->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
