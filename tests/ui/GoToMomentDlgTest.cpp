#include "ui/GoToMomentDlg.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLineEdit>
#include <QLocale>

#include "tests/ui/UiTestSupport.h"

using namespace kestrune;

namespace {

int64_t Local(int year, int month, int day, int hour, int minute, int second) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch();
}

// Typed as the list shows it, as the panel shows it, or in ISO form: read as meant; anything
// else keeps the dialog open with a box that shows the expected form.
TEST(GoToMomentDlgTest, ReadsTheFormsThePlayerPrintsAndShowsTheExpectedFormForOthers) {
  const int64_t moment = Local(2026, 12, 7, 19, 34, 30);
  const QDateTime local = QDateTime::fromSecsSinceEpoch(moment);
  for (const QString& text :
       {QStringLiteral("2026-12-07  19:34:30"), QStringLiteral("2026-12-07T19:34:30"),
        QStringLiteral("Mon 12/07/2026 19:34:30 s"), QLocale::system().toString(local, QLocale::LongFormat),
        QLocale::system().toString(local.date(), QLocale::ShortFormat) + "  " + local.time().toString("HH:mm:ss")}) {
    EXPECT_EQ(GoToMomentDlg::ReadMoment(text), moment) << text.toStdString();
  }

  GoToMomentDlg dialog(nullptr, 0);
  dialog.Edit()->setText(QStringLiteral("2026-12-07  19:34:30"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Moment(), moment);

  uitest::BoxAnswerer boxes;
  dialog.setResult(QDialog::Rejected);
  dialog.Edit()->setText(QStringLiteral("12-2026-07 19:34:30"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].contains("2026-12-07 19:34:30")) << boxes.texts[0].toStdString();
  EXPECT_EQ(dialog.Moment(), moment);
}

}  // namespace
