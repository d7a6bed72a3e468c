// Everything the document asks of the user's side: message boxes, the shared status dialog,
// the title, the status-bar text, view hints, the modal dialogs and file pickers, and a way
// for worker threads to hand the document an event. The windows implement it with Qt;
// programs without windows and the tests implement it headless (HeadlessHost). The document
// calls it and never owns it.
//
// Every call but PostDocEvent comes on the window thread. A modal call (a box, a dialog, a
// picker) may run the window thread's loop until it returns, as a modal window does: posted
// document events then run meanwhile, but server replies wait (the loop never re-enters the
// client-queue drain).
//
// To extend: a new box option is a field of MessageBoxRequest; a new dialog is one more
// Run...Dialog taking the model of that dialog (the model holds its state and rules, the
// host only shows it and returns OK or Cancel).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cuelist/IDocEventPoster.h"
#include "cuelist/IOneShotTimer.h"
#include "session/FileDialogRequest.h"

namespace kestrune {

class CLoggerSegmentEntry;
class EmailOptionsModel;
class OpenArchiveDlgModel;
class SaveConnectionDlgModel;
struct EmailSendDlgModel;

enum class BoxButtons { kOk, kYesNo, kOkCancel };
enum class BoxAnswer { kOk, kCancel, kYes, kNo };
// What a box tells: a failure after which the step was abandoned, a warning after which the
// document goes on, or a question. Hosts may choose an icon by it; programs without windows
// decide by it whether the command failed.
enum class BoxKind { kError, kWarning, kQuestion, kInformation };

struct MessageBoxRequest {
  std::string text;
  BoxButtons buttons = BoxButtons::kOk;
  BoxKind kind = BoxKind::kError;
  std::string caption;  // empty: the application title
};

// The login dialog's values: in with the current user, server (and prefilled flag); out with
// what was entered. Prefilled: user and server are known and only the password is asked for;
// nothing is remembered.
struct LoginValues {
  std::string user;
  std::string password;
  std::string server;
  bool prefilled = false;
  // The server is a link's: the dialog opens on it (with the user and password it remembers).
  // A host may answer without showing the dialog when it remembers the user's log-in and the
  // user has logged in to that server before (LoginDlgModel::RememberedLogin).
  bool serverOfLink = false;
};

// View hints: the segment list, the player panel and the cue list follow them.
enum ViewHint : int {
  kHintIndexComplete = 0,  // the entry list changed: reload
  kHintPlaying = 1,
  kHintIdle = 2,
  kHintCleared = 3,  // everything cleared (the cue list too)
};

// The host is also what the email workers post their document events through.
class IDocumentHost : public IDocEventPoster {
 public:
  ~IDocumentHost() override = default;

  // A modal box; the answer (kOk for an OK box).
  virtual BoxAnswer ShowMessageBox(const MessageBoxRequest& request) = 0;
  // The shared status dialog: Show sets its text (and shows it, disabling the main window);
  // Hide hides it. Both may be called in any order and any number of times.
  virtual void ShowStatus(std::string_view text) = 0;
  virtual void HideStatus() = 0;
  // The document's title (the main window's caption shows it).
  virtual void SetTitle(std::string_view title) = 0;
  // The status bar's message text.
  virtual void SetStatusText(std::string_view text) = 0;
  // Sent to every view and to the cue list.
  virtual void UpdateViews(int hint) = 0;
  // The segment list makes `entry` its current row (null: none); the player panel shows
  // `entry` with `subSelection` (null: the whole entry) selected in it.
  virtual void ShowInSegmentList(const CLoggerSegmentEntry* entry) = 0;
  virtual void ShowInPlayerPanel(const CLoggerSegmentEntry* entry, const CLoggerSegmentEntry* subSelection) = 0;
  // The player panel puts its caret `offsetMs` into the entry it shows, with nothing selected
  // (Play starts there).
  virtual void PlaceCaret(uint32_t offsetMs) = 0;

  // Modal dialogs: true for OK with `values`/the model changed as the user left them.
  virtual bool RunLoginDialog(LoginValues& values) = 0;
  virtual bool RunOpenArchiveDialog(OpenArchiveDlgModel& model) = 0;
  virtual bool RunSaveConnectionDialog(SaveConnectionDlgModel& model) = 0;
  // Email Options: the dialog checks its input with the model (Validate, the test message) and
  // returns true for "&Update"; the document then takes the values over.
  virtual bool RunEmailOptionsDialog(EmailOptionsModel& model) = 0;
  // Email Cue List Audio: true for Send, with the model's form as the user left it.
  virtual bool RunEmailSendDialog(EmailSendDlgModel& model) = 0;
  // A file picker; the chosen path, or nothing when cancelled.
  virtual std::optional<std::string> RunFileDialog(const FileDialogRequest& request) = 0;

  // Registers a file type with the desktop so that such files open in this program; false
  // when that failed (the document warns and goes on).
  virtual bool RegisterFileType(std::string_view extension, std::string_view typeName) = 0;

  // A one-shot timer of the window thread (the cue list's selection delay).
  virtual std::unique_ptr<IOneShotTimer> CreateTimer() = 0;
  // A one-shot timer of the window thread that waits its whole delay in every host, for
  // refreshing what is shown while something runs (a save's progress) by re-arming it from its
  // own run. (A headless CreateTimer fires at the next turn, which would spin such a loop.)
  virtual std::unique_ptr<IOneShotTimer> CreateRefreshTimer() = 0;
  // Runs the window thread's loop, as a modal wait does, until `done` holds (checked after every
  // task it runs); false when the loop gave up first (a program without windows that has had
  // nothing to do for a long time). Not from inside a server reply: replies wait meanwhile.
  virtual bool WaitUntil(const std::function<bool()>& done) = 0;

  // Hands the document event `code` with `argument` to the window thread, where the document's
  // OnDocEvent runs it after what was posted before. Any thread; never blocks.
  void PostDocEvent(int code, intptr_t argument) override = 0;
};

// A box with an OK button alone.
inline void ShowBox(IDocumentHost& host, std::string text, BoxKind kind = BoxKind::kError) {
  MessageBoxRequest request;
  request.text = std::move(text);
  request.kind = kind;
  (void)host.ShowMessageBox(request);
}

}  // namespace kestrune
