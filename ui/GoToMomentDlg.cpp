#include "ui/GoToMomentDlg.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

GoToMomentDlg::GoToMomentDlg(QWidget* parent, int64_t initialSeconds) : QDialog(parent) {
  setObjectName(QStringLiteral("GoToMomentDlg"));
  setWindowTitle(QStringLiteral("Go to date and time"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  edit_ = new QDateTimeEdit(this);
  edit_->setObjectName(QStringLiteral("moment"));
  edit_->setTimeSpec(Qt::LocalTime);
  // The Open Archive dialog's date and time forms.
  edit_->setDisplayFormat(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
  edit_->setCalendarPopup(true);
  form->addRow(QStringLiteral("&Date and time:"), edit_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  SetMoment(initialSeconds);
  edit_->setFocus();
}

int64_t GoToMomentDlg::Moment() const { return edit_->dateTime().toSecsSinceEpoch(); }

void GoToMomentDlg::SetMoment(int64_t seconds) { edit_->setDateTime(QDateTime::fromSecsSinceEpoch(seconds)); }
