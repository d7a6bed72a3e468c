// The document's host in the windows: message boxes, the shared status dialog, the caption,
// the status bar's text, view hints to the segment list, the player panel and the cue list
// window, the modal dialogs and file pickers, one-shot timers (QTimer), and document events
// posted to the window thread (QtMainLoop).
//
// Before the main window is attached (start-up), boxes have no parent and the title and status
// text are kept for it. Main thread, except PostDocEvent.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "session/IDocumentHost.h"

class QWidget;

namespace kestrune {

class CMainFrame;
class CStatusDlg;
class DesktopRegistration;
class ISettings;
class QtMainLoop;

class QtDocumentHost final : public IDocumentHost {
 public:
  explicit QtDocumentHost(QtMainLoop& loop);
  ~QtDocumentHost() override;

  // The main window. Null detaches.
  void SetFrame(CMainFrame* frame);
  CMainFrame* Frame() const { return frame_; }
  // The main window's status dialog, made when first needed (it is not part of the start);
  // null without a main window.
  CStatusDlg* StatusDialog();
  // The desktop registration the file types go through (null: none, registering succeeds).
  void SetRegistration(DesktopRegistration* registration) { registration_ = registration; }
  // The log-in store the login dialog remembers in (null: the application profile).
  void SetLoginStore(ISettings* store) { loginStore_ = store; }

  const std::string& GetTitle() const { return title_; }

  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  void ShowStatus(std::string_view text) override;
  void HideStatus() override;
  void SetTitle(std::string_view title) override;
  void SetStatusText(std::string_view text) override;
  void UpdateViews(int hint) override;
  void ShowInSegmentList(const CLoggerSegmentEntry* entry) override;
  void ShowInPlayerPanel(const CLoggerSegmentEntry* entry, const CLoggerSegmentEntry* subSelection) override;
  void PlaceCaret(uint32_t offsetMs) override;
  bool RunLoginDialog(LoginValues& values) override;
  bool RunOpenArchiveDialog(OpenArchiveDlgModel& model) override;
  bool RunSaveConnectionDialog(SaveConnectionDlgModel& model) override;
  bool RunEmailOptionsDialog(EmailOptionsModel& model) override;
  bool RunEmailSendDialog(EmailSendDlgModel& model) override;
  std::optional<std::string> RunFileDialog(const FileDialogRequest& request) override;
  bool RegisterFileType(std::string_view extension, std::string_view typeName) override;
  std::unique_ptr<IOneShotTimer> CreateTimer() override;
  std::unique_ptr<IOneShotTimer> CreateRefreshTimer() override;
  bool WaitUntil(const std::function<bool()>& done) override;
  void PostDocEvent(int code, intptr_t argument) override;

 private:
  QWidget* Parent() const;

  QtMainLoop& loop_;
  QPointer<CMainFrame> frame_;
  std::unique_ptr<CStatusDlg> status_;
  DesktopRegistration* registration_ = nullptr;
  ISettings* loginStore_ = nullptr;
  std::string title_;
  std::string statusText_ = "Ready";
};

}  // namespace kestrune
