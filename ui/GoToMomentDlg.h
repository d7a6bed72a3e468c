// "Go to date and time...": asks for a moment of the recordings, in local time to the second.
// It reads the forms the player prints (ISO 8601, the list's row, the locale's short and long
// forms of the list and the panel) and nothing else: text in no known form keeps the dialog
// open with a box that shows the form it expects.
// Main thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

class QLineEdit;

namespace kestrune {

class GoToMomentDlg : public QDialog {
  Q_OBJECT

 public:
  // `initialSeconds`: calendar seconds shown first (the selected row's start, say).
  GoToMomentDlg(QWidget* parent, int64_t initialSeconds);

  // The moment chosen, in calendar seconds (valid once the dialog was accepted).
  [[nodiscard]] int64_t Moment() const { return moment_; }
  void SetMoment(int64_t seconds);
  QLineEdit* Edit() const { return edit_; }

  // The moment `text` names in local time, in calendar seconds; nothing when it is in no form
  // the dialog reads.
  [[nodiscard]] static std::optional<int64_t> ReadMoment(const QString& text);

  void accept() override;

 private:
  QLineEdit* edit_ = nullptr;
  int64_t moment_ = 0;
};

}  // namespace kestrune
