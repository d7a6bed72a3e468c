// The shared status dialog: a small window without caption over the main window with an icon,
// the text (one line, or more at its line breaks: a save's progress under its text) and
// "Cancel". Show disables the main window and the cue list
// window (only Cancel can be pressed then) and keeps itself above both while it is up (either
// brought to the front puts it back on top); Hide enables them again. Cancel (the button or Esc)
// calls the cancel handler (the document's event 1) and leaves the window up: the document
// hides it when it has reacted.
//
// The text may change many thousand times a second while an index arrives: SetText only keeps
// it and the line repaints when the window system next paints.
// Main thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <string_view>

class QPushButton;

namespace kestrune {

class StatusTextLine;

class CStatusDlg : public QDialog {
  Q_OBJECT

 public:
  // A window of its own (not a child of `owner`, which it disables), kept above the owner.
  explicit CStatusDlg(QWidget* owner);

  // The other window disabled with the owner while the dialog is up (the cue list window).
  void SetCompanion(QWidget* companion) { companion_ = companion; }
  void SetCancelHandler(std::function<void()> handler) { cancel_ = std::move(handler); }

  void Show(std::string_view text);
  void Hide();
  [[nodiscard]] bool IsShown() const { return shown_; }
  [[nodiscard]] QString Text() const;
  QPushButton* CancelButton() const { return cancelButton_; }

 protected:
  void reject() override;  // Esc
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KeepOnTop();

  QWidget* owner_;
  QPointer<QWidget> companion_;
  StatusTextLine* line_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  std::function<void()> cancel_;
  bool shown_ = false;
};

}  // namespace kestrune
