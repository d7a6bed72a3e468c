// "Go to date and time...": asks for a moment of the recordings, in local time to the second,
// as the segment list shows them.
// Main thread only.
#pragma once

#include <QDialog>
#include <cstdint>

class QDateTimeEdit;

class GoToMomentDlg : public QDialog {
  Q_OBJECT

 public:
  // `initialSeconds`: calendar seconds shown first (the selected row's start, say).
  GoToMomentDlg(QWidget* parent, int64_t initialSeconds);

  // The moment chosen, in calendar seconds.
  [[nodiscard]] int64_t Moment() const;
  void SetMoment(int64_t seconds);
  QDateTimeEdit* Edit() const { return edit_; }

 private:
  QDateTimeEdit* edit_ = nullptr;
};
