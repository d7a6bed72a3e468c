/*
 * Builds the Open Archive dialog's widgets and keeps them in step with an OpenArchiveDlgModel that
 * the caller owns. Each edit goes straight into the model. The range, date, day and cycle edits
 * then call ShowModel, which reloads every widget from the model, so anything the model derives
 * from one change shows at once. The constructor ends with one ShowModel, which fills the widgets
 * from what the model already holds.
 */
#include "ui/COpenArchiveDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "session/DateRange.h"
#include "session/OpenArchiveDlgModel.h"

namespace kestrune {

namespace {

// Gives a null QDate when LocalDateOf cannot convert the seconds.
QDate DateOf(int64_t seconds) {
  LocalDate date{};
  if (!LocalDateOf(seconds, date)) return {};
  return QDate(date.year, date.month, date.day);
}

LocalDate LocalOf(const QDate& date) { return LocalDate{date.year(), date.month(), date.day()}; }

// Counts the seconds on from midnight; QTime::addSecs wraps past midnight, so 3661 shows as
// 01:01:01 and 86400 as 00:00:00.
QTime TimeOf(uint32_t seconds) { return QTime(0, 0).addSecs(static_cast<int>(seconds)); }

// The inverse of TimeOf: seconds since midnight, 0 to 86399 for a valid time.
uint32_t SecondsOf(const QTime& time) { return static_cast<uint32_t>(QTime(0, 0).secsTo(time)); }

QDateEdit* MakeDateEdit(const char* name) {
  auto* edit = new QDateEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  return edit;
}

QTimeEdit* MakeTimeEdit(const char* name) {
  auto* edit = new QTimeEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  return edit;
}

}  // namespace

COpenArchiveDlg::COpenArchiveDlg(QWidget* parent, OpenArchiveDlgModel& model) : QDialog(parent), model_(model) {
  setWindowTitle(QStringLiteral("Open Archive"));
  setObjectName(QStringLiteral("COpenArchiveDlg"));

  archive_ = new QComboBox;
  archive_->setObjectName(QStringLiteral("archive"));
  for (const std::string& name : model_.GetArchives()) archive_->addItem(QString::fromStdString(name));
  archive_->setMinimumContentsLength(20);
  range_ = new QComboBox;
  range_->setObjectName(QStringLiteral("range"));
  for (int code = 0; code <= kDateRangeLast; ++code) range_->addItem(QString::fromLatin1(DateRangeText(code)));
  first_ = MakeDateEdit("firstDate");
  last_ = MakeDateEdit("lastDate");

  static const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  auto* dayRow = new QHBoxLayout;
  // The boxes stand Monday first, Sunday last.
  for (int i = 0; i < 7; ++i) {
    // i from 0 to 5 gives days 2 to 7 (Monday to Saturday), and i of 6 gives day 1 (Sunday). Day 2
    // picks kDayNames[1] ("Mon") and the object name day2, so days_ is indexed Sunday first
    // whatever the order on screen.
    const int day = i == 6 ? 1 : i + 2;
    auto* box = new QCheckBox(QString::fromLatin1(kDayNames[day - 1]));
    box->setObjectName(QStringLiteral("day%1").arg(day));
    days_[day - 1] = box;
    dayRow->addWidget(box);
    // ShowModel may change other day boxes; its blocker on each box keeps those changes from
    // arriving back here.
    connect(box, &QCheckBox::toggled, this, [this, day](bool checked) {
      model_.SetDayChecked(day, checked);
      ShowModel();
    });
  }
  cycle_ = new QPushButton(QStringLiteral("Weekend/weekdays"));
  cycle_->setObjectName(QStringLiteral("cycleDays"));
  // Keeps Enter for OK, since an auto-default button can become the default while it has the
  // focus.
  cycle_->setAutoDefault(false);
  dayRow->addSpacing(8);
  dayRow->addWidget(cycle_);
  dayRow->addStretch(1);
  from_ = MakeTimeEdit("fromTime");
  to_ = MakeTimeEdit("toTime");

  // The archive and the two times only write to the model and skip ShowModel; the results of the
  // model's setters are dropped.
  connect(archive_, &QComboBox::currentTextChanged, this,
          [this](const QString& name) { (void)model_.SelectArchive(name.toStdString()); });
  connect(range_, &QComboBox::currentIndexChanged, this, [this](int code) {
    (void)model_.ChooseRange(code);
    ShowModel();
  });
  connect(first_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
    (void)model_.SetFirstDate(LocalOf(date));
    ShowModel();
  });
  connect(last_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
    (void)model_.SetLastDate(LocalOf(date));
    ShowModel();
  });
  connect(cycle_, &QPushButton::clicked, this, [this] {
    model_.CycleDays();
    ShowModel();
  });
  connect(from_, &QTimeEdit::timeChanged, this, [this](const QTime& time) { (void)model_.SetFromTime(SecondsOf(time)); });
  connect(to_, &QTimeEdit::timeChanged, this, [this](const QTime& time) { (void)model_.SetToTime(SecondsOf(time)); });

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Archive:")), 0, 0);
  grid->addWidget(archive_, 0, 1, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("Dates:")), 1, 0);
  grid->addWidget(range_, 1, 1, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("First date:")), 2, 1);
  grid->addWidget(first_, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Last date:")), 2, 3);
  grid->addWidget(last_, 2, 4);
  grid->addWidget(new QLabel(QStringLiteral("Days:")), 3, 0);
  grid->addLayout(dayRow, 3, 1, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("Time of day:")), 4, 0);
  grid->addWidget(new QLabel(QStringLiteral("From:")), 4, 1);
  grid->addWidget(from_, 4, 2);
  grid->addWidget(new QLabel(QStringLiteral("To:")), 4, 3);
  grid->addWidget(to_, 4, 4);
  // Columns 2 and 4 hold the date and time edits and take any extra width.
  grid->setColumnStretch(2, 1);
  grid->setColumnStretch(4, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* row = new QHBoxLayout(this);
  row->addLayout(grid, 1);
  row->addSpacing(8);
  row->addWidget(buttons, 0, Qt::AlignTop);

  ShowModel();
  archive_->setFocus();
}

// Every set below would otherwise emit a change signal, whose handler writes back into the model
// and, for the range and dates, calls ShowModel again in the middle of this update. When findText
// finds no match it returns -1, which leaves the archive box with no current item.
void COpenArchiveDlg::ShowModel() {
  const QSignalBlocker quietArchive(archive_);
  const QSignalBlocker quietRange(range_);
  const QSignalBlocker quietFirst(first_);
  const QSignalBlocker quietLast(last_);
  const QSignalBlocker quietFrom(from_);
  const QSignalBlocker quietTo(to_);
  archive_->setCurrentIndex(archive_->findText(QString::fromStdString(model_.GetArchive())));
  range_->setCurrentIndex(model_.GetRangeCode());
  first_->setDate(DateOf(model_.GetFirst()));
  last_->setDate(DateOf(model_.GetLast()));
  first_->setEnabled(model_.AreDatesEnabled());
  last_->setEnabled(model_.AreDatesEnabled());
  for (int day = 1; day <= 7; ++day) {
    const QSignalBlocker quietDay(days_[day - 1]);
    days_[day - 1]->setChecked(model_.IsDayChecked(day));
  }
  from_->setTime(TimeOf(model_.GetFromTime()));
  to_->setTime(TimeOf(model_.GetToTime()));
}

}  // namespace kestrune
