/*
 * Runs a modal dialog that asks for a local date and time and stores it as seconds since the
 * epoch. The constructor fills the edit from the initial moment through SetMoment. Accepting goes
 * through accept, which parses the text with ReadMoment and either stores the moment and closes,
 * or shows a message box and keeps the dialog open. ReadMoment tries ParseMomentText first, then
 * the system locale's long date-time form, then a locale date followed by a time.
 */
#include "ui/GoToMomentDlg.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include "session/MomentText.h"
#include "ui/DialogBox.h"

namespace kestrune {

GoToMomentDlg::GoToMomentDlg(QWidget* parent, int64_t initialSeconds) : QDialog(parent) {
  setObjectName(QStringLiteral("GoToMomentDlg"));
  setWindowTitle(QStringLiteral("Go to date and time"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("moment"));
  edit_->setPlaceholderText(QString::fromLatin1(kMomentTextExample));
  // The minimum width is measured on a long sample date so that long-format text fits without
  // scrolling.
  edit_->setMinimumWidth(
      edit_->fontMetrics().horizontalAdvance(QStringLiteral("Wednesday, 31 December 2026 23:59:59")));
  form->addRow(QStringLiteral("&Date and time:"), edit_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Accepted goes to the overriding accept, which validates, while rejected closes directly.
  connect(buttons, &QDialogButtonBox::accepted, this, &GoToMomentDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  SetMoment(initialSeconds);
  // The whole text is selected so that typing replaces it.
  edit_->selectAll();
  edit_->setFocus();
}

void GoToMomentDlg::SetMoment(int64_t seconds) {
  moment_ = seconds;
  // fromSecsSinceEpoch gives local time, so the edit shows the moment as a local wall-clock time.
  edit_->setText(QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

std::optional<int64_t> GoToMomentDlg::ReadMoment(const QString& text) {
  if (const std::optional<SystemTimeRecord> civil = ParseMomentText(text.toStdString())) {
    // The civil fields are read as local time. Fields Qt rejects, such as month 13, leave local
    // invalid, and parsing goes on to the locale forms.
    const QDateTime local(QDate(civil->year, civil->month, civil->day),
                          QTime(civil->hour, civil->minute, civil->second));
    if (local.isValid()) return local.toSecsSinceEpoch();
  }
  // The locale's forms: the panel's long date and time, or a date as the list or the panel
  // shows it followed by the time as the list shows it (its daylight-saving marker allowed).
  const QLocale locale = QLocale::system();
  // simplified trims the ends and collapses runs of whitespace to one space, so the split below
  // finds a single separator.
  QString simplified = text.simplified();
  const QDateTime whole = locale.toDateTime(simplified, QLocale::LongFormat);
  if (whole.isValid()) return whole.toSecsSinceEpoch();
  // Drops a trailing " s" or " d" marker, for example "3/14/25 10:05:00 d" becomes "3/14/25
  // 10:05:00".
  if (simplified.endsWith(QLatin1String(" s")) || simplified.endsWith(QLatin1String(" d"))) simplified.chop(2);
  const qsizetype split = simplified.lastIndexOf(QLatin1Char(' '));
  // No space, or one only at the start, leaves no date part, so the text is rejected.
  if (split <= 0) return std::nullopt;
  QTime time = QTime::fromString(simplified.mid(split + 1), QStringLiteral("H:mm:ss"));
  // Seconds are optional: "10:05" is read as 10:05:00.
  if (!time.isValid()) time = QTime::fromString(simplified.mid(split + 1), QStringLiteral("H:mm"));
  if (!time.isValid()) return std::nullopt;
  const QString datePart = simplified.left(split);
  // The short form is tried before the long one; the first date that is valid wins.
  for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
    const QDate date = locale.toDate(datePart, type);
    if (date.isValid()) return QDateTime(date, time).toSecsSinceEpoch();
  }
  return std::nullopt;
}

void GoToMomentDlg::accept() {
  const std::optional<int64_t> moment = ReadMoment(edit_->text());
  if (!moment) {
    ShowDialogBox(this, QStringLiteral("Type the date and time as %1 (year-month-day hours:minutes:seconds), or "
                                       "as the list shows them.")
                            .arg(QString::fromLatin1(kMomentTextExample)));
    // The box leaves the dialog open, and focus goes back to the edit for another try.
    edit_->setFocus();
    return;
  }
  // Stored before QDialog::accept so that Moment() holds the new value when exec returns.
  moment_ = *moment;
  QDialog::accept();
}

}  // namespace kestrune
