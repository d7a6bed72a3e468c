// The Open Archive dialog on screen over its model: the remembered choices, the range list
// with the date pickers, the weekday boxes and their cycle, the time window, and what OK hands
// to the session.
#include "ui/COpenArchiveDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "foundation/MemorySettings.h"
#include "session/DateRange.h"
#include "session/OpenArchiveDlgModel.h"
#include "tests/ui/UiTestSupport.h"

using namespace kestrune;

namespace {

// 2024-05-15 (a Wednesday) at 12:00 local time.
int64_t Noon() { return LocalDateTime(LocalDate{2024, 5, 15}, 12, 0, 0); }

// Bit day-1 is set for each checked box DayBox(1) to DayBox(7); boxes 2 to 6 checked give
// 2+4+8+16+32 = 62.
uint32_t MaskOfBoxes(const COpenArchiveDlg& dialog) {
  uint32_t mask = 0;
  for (int day = 1; day <= 7; ++day) {
    if (dialog.DayBox(day)->isChecked()) mask |= 1u << (day - 1);
  }
  return mask;
}

// The remembered choices are written before the model is built, and the dialog is expected to open
// on them: range code 0 shows as "Selected dates..." with the pickers enabled.
TEST(COpenArchiveDlg, OpensOnTheRememberedChoicesAndHandsBackWhatIsShown) {
  MemorySettings settings;
  ASSERT_TRUE(settings.WriteInt("Options", "DateRange", 0));
  ASSERT_TRUE(settings.WriteInt("Options", "FromDate_Year", 2024));
  ASSERT_TRUE(settings.WriteInt("Options", "FromDate_Month", 5));
  ASSERT_TRUE(settings.WriteInt("Options", "FromDate_Day", 1));
  ASSERT_TRUE(settings.WriteInt("Options", "ToDate_Year", 2024));
  ASSERT_TRUE(settings.WriteInt("Options", "ToDate_Month", 5));
  ASSERT_TRUE(settings.WriteInt("Options", "ToDate_Day", 3));
  ASSERT_TRUE(settings.WriteString("Options", "LastArchive", "Studio B"));
  // The archive list is given out of order and the remembered "Studio B" still becomes the current
  // entry; 62 is the day mask the boxes open on, and Noon is the clock the presets count from.
  OpenArchiveDlgModel model(settings, {"Studio B", "Newsroom", "Studio A"}, 62, Noon);
  COpenArchiveDlg dialog(nullptr, model);
  dialog.show();
  // Waits until the window is on screen, so the widgets are laid out before they are read and the
  // screenshot is taken.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Open Archive"));
  EXPECT_EQ(dialog.ArchiveBox()->currentText(), QStringLiteral("Studio B"));
  EXPECT_EQ(dialog.ArchiveBox()->count(), 3);
  EXPECT_EQ(dialog.RangeBox()->currentText(), QStringLiteral("Selected dates..."));
  EXPECT_TRUE(dialog.FirstDateEdit()->isEnabled());
  EXPECT_EQ(dialog.FirstDateEdit()->date(), QDate(2024, 5, 1));
  EXPECT_EQ(dialog.LastDateEdit()->date(), QDate(2024, 5, 3));
  EXPECT_EQ(MaskOfBoxes(dialog), 62u);
  // Nothing about the time window was stored, so it opens on the whole day, 00:00:00 to 23:59:59.
  EXPECT_EQ(dialog.FromTimeEdit()->time(), QTime(0, 0, 0));
  EXPECT_EQ(dialog.ToTimeEdit()->time(), QTime(23, 59, 59));
  uitest::SaveShot(dialog, QStringLiteral("dialog-open-archive"));

  // Each change goes through a widget rather than the model, so the choice read back after OK
  // shows what the dialog passed on.
  dialog.ArchiveBox()->setCurrentText(QStringLiteral("Newsroom"));
  dialog.LastDateEdit()->setDate(QDate(2024, 5, 9));
  // DayBox(1) is bit 0, so the mask becomes 62 | 1 = 63.
  QTest::mouseClick(dialog.DayBox(1), Qt::LeftButton);  // Sunday joins the weekdays
  dialog.FromTimeEdit()->setTime(QTime(22, 0, 0));
  // The end is earlier than the start: a window over midnight, kept as 22 x 3600 = 79200 and 2 x
  // 3600 = 7200 seconds.
  dialog.ToTimeEdit()->setTime(QTime(2, 0, 0));
  dialog.accept();
  const OpenArchiveChoice choice = model.Accept();
  EXPECT_EQ(choice.archive, "Newsroom");
  EXPECT_EQ(choice.rangeCode, 0);
  // The range runs from 00:00:00 on the first date to 23:59:59 on the last.
  EXPECT_EQ(choice.rangeStart, LocalDateTime(LocalDate{2024, 5, 1}, 0, 0, 0));
  EXPECT_EQ(choice.rangeEnd, LocalDateTime(LocalDate{2024, 5, 9}, 23, 59, 59));
  EXPECT_EQ(choice.dayMask, 63u);
  EXPECT_EQ(choice.fromSeconds, 22u * 3600);
  EXPECT_EQ(choice.toSeconds, 2u * 3600);
  // Accepting also stores the new choices, so the next run opens on "Newsroom" and on 9 May.
  EXPECT_EQ(settings.GetString("Options", "LastArchive", ""), "Newsroom");
  EXPECT_EQ(settings.GetInt("Options", "ToDate_Day", 0), 9);
}

// Starts with empty settings and all seven days (127).
TEST(COpenArchiveDlg, RangeListAndDayBoxes) {
  MemorySettings settings;
  OpenArchiveDlgModel model(settings, {"Studio A"}, 127, Noon);
  COpenArchiveDlg dialog(nullptr, model);
  dialog.show();
  // The range list: presets disable the pickers and show their dates; "Selected dates..."
  // enables them and keeps the dates.
  struct RangeCase {
    int code;
    QDate first;
    QDate last;
    bool enabled;
  };
  // The range box index is the range code; the presets count back from Noon, 15 May 2024, so "Past
  // week" starts 7 days earlier, on the 8th.
  const RangeCase ranges[] = {
      {4, QDate(2024, 5, 8), QDate(2024, 5, 15), false},  // "Past week"
      {kDateRangeToday, QDate(2024, 5, 15), QDate(2024, 5, 15), false},
      {kDateRangeSelected, QDate(2024, 5, 15), QDate(2024, 5, 15), true},
      {6, QDate(2023, 5, 16), QDate(2024, 5, 15), false},  // "Past year"
  };
  for (const RangeCase& r : ranges) {
    dialog.RangeBox()->setCurrentIndex(r.code);
    EXPECT_EQ(model.GetRangeCode(), r.code);
    EXPECT_EQ(dialog.FirstDateEdit()->date(), r.first) << r.code;
    EXPECT_EQ(dialog.LastDateEdit()->date(), r.last) << r.code;
    EXPECT_EQ(dialog.FirstDateEdit()->isEnabled(), r.enabled) << r.code;
    EXPECT_EQ(settings.GetInt("Options", "DateRange", -1), r.code) << "remembered at once";
  }
  // "Weekend/weekdays" cycles the boxes; a box click reads them all back.
  const uint32_t cycle[] = {62, 65, 0, 127};
  for (uint32_t mask : cycle) {
    QTest::mouseClick(dialog.CycleButton(), Qt::LeftButton);
    EXPECT_EQ(MaskOfBoxes(dialog), mask);
    EXPECT_EQ(model.GetDayMask(), mask);
  }
  // DayBox(4) is bit 3, so 127 & ~8 = 119.
  QTest::mouseClick(dialog.DayBox(4), Qt::LeftButton);  // Wednesday off
  EXPECT_EQ(model.GetDayMask(), 127u & ~(1u << 3));
  QTest::mouseClick(dialog.CycleButton(), Qt::LeftButton);  // outside the cycle: all days
  EXPECT_EQ(MaskOfBoxes(dialog), 127u);
}

}  // namespace
