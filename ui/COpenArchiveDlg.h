// The "Open Archive" dialog: the archive, the date range (a preset or two chosen dates), the
// weekdays with the "Weekend/weekdays" cycle and the time-of-day window, over
// OpenArchiveDlgModel (which keeps the rules and remembers the choices). On OK the caller takes
// the choice with the model's Accept. Modal, main thread.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace kestrune {

class OpenArchiveDlgModel;

class COpenArchiveDlg : public QDialog {
  Q_OBJECT

 public:
  COpenArchiveDlg(QWidget* parent, OpenArchiveDlgModel& model);

  QComboBox* ArchiveBox() const { return archive_; }
  QComboBox* RangeBox() const { return range_; }
  QDateEdit* FirstDateEdit() const { return first_; }
  QDateEdit* LastDateEdit() const { return last_; }
  // Day 1 = Sunday ... 7 = Saturday.
  QCheckBox* DayBox(int day) const { return days_[day - 1]; }
  QPushButton* CycleButton() const { return cycle_; }
  QTimeEdit* FromTimeEdit() const { return from_; }
  QTimeEdit* ToTimeEdit() const { return to_; }

 private:
  void ShowModel();

  OpenArchiveDlgModel& model_;
  QComboBox* archive_ = nullptr;
  QComboBox* range_ = nullptr;
  QDateEdit* first_ = nullptr;
  QDateEdit* last_ = nullptr;
  QCheckBox* days_[7] = {};
  QPushButton* cycle_ = nullptr;
  QTimeEdit* from_ = nullptr;
  QTimeEdit* to_ = nullptr;
};

}  // namespace kestrune
