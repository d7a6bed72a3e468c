// The application's main window. For now it carries the caption, the icon and the status
// bar with "Ready"; the splitter with the segment list and the player panel, the menus, the
// toolbar and the command table arrive with the document.
// Main thread only.
#pragma once

#include <QMainWindow>

class QLabel;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // The application title, shown in the caption.
  static constexpr const char* kAppTitle = "Kestrune/Quintarel Archive Player";

  explicit CMainFrame(QWidget* parent = nullptr);

  // The text of the status bar's message pane.
  void SetStatusText(const QString& text);
  [[nodiscard]] QString StatusText() const;

 private:
  QLabel* message_ = nullptr;
};
