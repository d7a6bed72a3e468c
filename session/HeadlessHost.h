// A host without windows: it records every call the document makes (in order, as HostCall
// values) and answers the modal ones from a script. Tests assert the recorded boxes, status
// texts, titles and hints; the command-line tool answers the dialogs from its options.
//
// Script: each kind of modal call takes its next answer from a queue of its own. A box answer
// is a BoxAnswer; a dialog answer is a function that gets the dialog's values or model,
// changes them as a user would, may run the loop meanwhile (Loop(), as a modal window does)
// and returns true for OK. Without a scripted answer a box answers kOk (OK box) or
// kNo/kCancel (question), a dialog is cancelled and a picker returns nothing; each such call is
// counted in GetUnscriptedCount.
//
// PostDocEvent posts to the loop; the rest on the loop's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/HeadlessMainLoop.h"
#include "session/IDocumentHost.h"

namespace kestrune {

class EmailOptionsModel;
class OpenArchiveDlgModel;
class SaveConnectionDlgModel;
struct EmailSendDlgModel;

struct HostCall {
  enum Kind {
    kBox,         // text, caption; number = BoxKind
    kShowStatus,  // text
    kHideStatus,
    kTitle,        // text
    kStatusText,   // text
    kViewHint,     // number
    kSegmentList,  // number = 1 with an entry, 0 without
    kPlayerPanel,  // number = 1 with an entry, 0 without
    kCaret,        // number = the offset in ms
    kLoginDialog,  // text = server, caption = user; number = 1 prefilled, 2 a link's server, else 0
    kOpenArchiveDialog,
    kSaveConnectionDialog,
    kFileDialog,          // text = filter; number = 1 for save
    kRegisterFileType,    // text = extension
    kEmailOptionsDialog,  // text = SMTP server
    kEmailSendDialog,     // text = subject, caption = from address
  };
  HostCall(Kind kindOf, std::string textOf = {}, int numberOf = 0, std::string captionOf = {})
      : kind(kindOf), text(std::move(textOf)), number(numberOf), caption(std::move(captionOf)) {}

  Kind kind;
  std::string text;
  int number = 0;
  std::string caption;
};

class HeadlessHost : public IDocumentHost {
 public:
  using LoginAnswer = std::function<bool(LoginValues&)>;
  using OpenArchiveAnswer = std::function<bool(OpenArchiveDlgModel&)>;
  using SaveConnectionAnswer = std::function<bool(SaveConnectionDlgModel&)>;
  using FileAnswer = std::function<std::optional<std::string>(const FileDialogRequest&)>;
  using EmailOptionsAnswer = std::function<bool(EmailOptionsModel&)>;
  using EmailSendAnswer = std::function<bool(EmailSendDlgModel&)>;

  explicit HeadlessHost(HeadlessMainLoop& loop) : loop_(loop) {}

  HeadlessMainLoop& Loop() { return loop_; }

  // The script.
  void AnswerBox(BoxAnswer answer) { boxAnswers_.push_back(answer); }
  void AnswerLogin(LoginAnswer answer) { loginAnswers_.push_back(std::move(answer)); }
  void AnswerOpenArchive(OpenArchiveAnswer answer) { openArchiveAnswers_.push_back(std::move(answer)); }
  void AnswerSaveConnection(SaveConnectionAnswer answer) { saveAnswers_.push_back(std::move(answer)); }
  void AnswerFileDialog(FileAnswer answer) { fileAnswers_.push_back(std::move(answer)); }
  void AnswerEmailOptions(EmailOptionsAnswer answer) { emailOptionsAnswers_.push_back(std::move(answer)); }
  void AnswerEmailSend(EmailSendAnswer answer) { emailSendAnswers_.push_back(std::move(answer)); }
  // How long WaitUntil lets the loop sit without anything to do before it gives up.
  void SetWaitIdleTimeout(uint32_t ms) { waitIdleTimeoutMs_ = ms; }
  void SetRegisterFileTypeResult(bool ok) { registerResult_ = ok; }

  // Ready-made answers.
  static LoginAnswer Login(std::string user, std::string password, std::string server);
  static LoginAnswer LoginPassword(std::string password);  // prefilled: the password only
  // Chooses `archive` (the dialog's remembered range, days and times otherwise); a name the
  // list lacks leaves the selection as it was.
  static OpenArchiveAnswer OpenArchive(std::string archive);
  static FileAnswer File(std::string path);
  // Sends to `recipient`; the subject and the format as given (nothing: as the dialog opened).
  static EmailSendAnswer EmailSend(std::string recipient, std::optional<std::string> subject = std::nullopt,
                                   std::optional<int> saveFormat = std::nullopt);

  // What happened so far.
  const std::vector<HostCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The texts of the calls of one kind, in order.
  std::vector<std::string> Texts(HostCall::Kind kind) const;
  size_t Count(HostCall::Kind kind) const;
  const std::string& GetTitle() const { return title_; }
  const std::string& GetStatusText() const { return statusText_; }
  bool IsStatusShown() const { return statusShown_; }
  const std::string& GetStatus() const { return status_; }
  size_t GetUnscriptedCount() const { return unscripted_; }
  // Keeps at most this many recorded calls (the oldest go first); 0 keeps nothing. The
  // current title, texts and status are kept whatever the limit.
  void SetRecordLimit(size_t limit) { recordLimit_ = limit; }
  // Called with every call as it is recorded.
  void SetObserver(std::function<void(const HostCall&)> observer) { observer_ = std::move(observer); }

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
  std::optional<std::string> RunFileDialog(const FileDialogRequest& request) override;
  bool RunEmailOptionsDialog(EmailOptionsModel& model) override;
  bool RunEmailSendDialog(EmailSendDlgModel& model) override;
  bool RegisterFileType(std::string_view extension, std::string_view typeName) override;
  // A timer that fires at the loop's next turn after it was started, whatever its delay: a
  // program without windows has no user whose clicks need settling.
  std::unique_ptr<IOneShotTimer> CreateTimer() override;
  // This one waits its delay on the loop (PostAfter).
  std::unique_ptr<IOneShotTimer> CreateRefreshTimer() override;
  bool WaitUntil(const std::function<bool()>& done) override;
  void PostDocEvent(int code, intptr_t argument) override { loop_.PostDocEvent(code, argument); }

 private:
  void Record(HostCall call);
  template <typename T>
  bool Next(std::deque<T>& answers, T& out) {
    if (answers.empty()) {
      ++unscripted_;
      return false;
    }
    out = std::move(answers.front());
    answers.pop_front();
    return true;
  }

  HeadlessMainLoop& loop_;
  std::deque<BoxAnswer> boxAnswers_;
  std::deque<LoginAnswer> loginAnswers_;
  std::deque<OpenArchiveAnswer> openArchiveAnswers_;
  std::deque<SaveConnectionAnswer> saveAnswers_;
  std::deque<FileAnswer> fileAnswers_;
  std::deque<EmailOptionsAnswer> emailOptionsAnswers_;
  std::deque<EmailSendAnswer> emailSendAnswers_;
  uint32_t waitIdleTimeoutMs_ = 60000;
  bool registerResult_ = true;
  std::vector<HostCall> calls_;
  size_t recordLimit_ = SIZE_MAX;
  std::function<void(const HostCall&)> observer_;
  std::string title_;
  std::string statusText_;
  std::string status_;
  bool statusShown_ = false;
  size_t unscripted_ = 0;
};

}  // namespace kestrune
