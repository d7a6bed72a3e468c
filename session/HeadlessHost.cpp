/*
 * Implements the windowless host. Each IDocumentHost call is recorded as a HostCall: the observer
 * sees it first, then it is appended to a list trimmed to the record limit. Each modal call takes
 * its next answer from its own queue and falls back to a refusal or cancellation when that queue
 * is empty. The ready-made answers are lambdas that own moved copies of their arguments and write
 * them into the dialog's values or model. Timers post runs onto the HeadlessMainLoop, and a
 * generation counter they share lets Start, Stop or destruction void a run already posted.
 */
#include "session/HeadlessHost.h"

#include <algorithm>

#include "mail/EmailOptionsModel.h"
#include "mail/EmailSendDlgModel.h"
#include "session/OpenArchiveDlgModel.h"
#include "session/SaveConnectionDlgModel.h"

namespace kestrune {

HeadlessHost::LoginAnswer HeadlessHost::Login(std::string user, std::string password, std::string server) {
  return [user = std::move(user), password = std::move(password), server = std::move(server)](LoginValues& values) {
    values.user = user;
    values.password = password;
    values.server = server;
    return true;
  };
}

// Only the password is written; the user and server stay as the prefilled dialog had them.
HeadlessHost::LoginAnswer HeadlessHost::LoginPassword(std::string password) {
  return [password = std::move(password)](LoginValues& values) {
    values.password = password;
    return true;
  };
}

HeadlessHost::OpenArchiveAnswer HeadlessHost::OpenArchive(std::string archive) {
  return [archive = std::move(archive)](OpenArchiveDlgModel& model) {
    (void)model.SelectArchive(archive);
    return true;
  };
}

HeadlessHost::FileAnswer HeadlessHost::File(std::string path) {
  // The request is not looked at: the same path comes back whatever filter or mode was asked.
  return [path = std::move(path)](const FileDialogRequest&) { return std::optional<std::string>(path); };
}

HeadlessHost::EmailSendAnswer HeadlessHost::EmailSend(std::string recipient, std::optional<std::string> subject,
                                                     std::optional<int> saveFormat) {
  return [recipient = std::move(recipient), subject = std::move(subject), saveFormat](EmailSendDlgModel& model) {
    model.form.recipient = recipient;
    // An absent subject or format leaves the form's value as the dialog opened it.
    if (subject) model.form.subject = *subject;
    if (saveFormat) model.form.saveFormat = *saveFormat;
    return true;
  };
}

namespace {

// Fires at the loop's next turn, or once its delay has passed when it keeps delays; a restart
// or Stop drops the run posted before.
class LoopTimer final : public IOneShotTimer {
 public:
  LoopTimer(HeadlessMainLoop& loop, bool keepsDelay) : loop_(loop), keepsDelay_(keepsDelay) {}
  ~LoopTimer() override { Stop(); }

  void Start(uint32_t ms, std::function<void()> fire) override {
    // Each Start bumps the generation, which voids runs from earlier Starts. Start (generation 1)
    // and then Start again (generation 2): the first run finds 2, not 1, and returns without
    // firing.
    const uint64_t generation = ++state_->generation;
    state_->fire = std::move(fire);
    // The run holds only a weak pointer, so after the timer is destroyed the lock fails and the
    // run does nothing.
    auto run = [weak = std::weak_ptr<State>(state_), generation] {
      const std::shared_ptr<State> state = weak.lock();
      if (!state || state->generation != generation) return;
      // The function is moved out and cleared before it is called. It therefore fires at most once
      // per Start, and a Start made from inside it installs a new function without destroying the
      // one running.
      std::function<void()> fire = std::move(state->fire);
      state->fire = nullptr;
      if (fire) fire();
    };
    // Only refresh timers wait their delay; plain timers ignore `ms` and fire at the loop's next
    // turn.
    if (keepsDelay_) {
      loop_.PostAfter(ms, std::move(run));
    } else {
      loop_.Post(std::move(run));
    }
  }

  // Bumping the generation voids any posted run; clearing `fire` releases what the callback
  // captured at once.
  void Stop() override {
    ++state_->generation;
    state_->fire = nullptr;
  }

 private:
  // Shared with the posted runs, which may outlive the timer (they then do nothing).
  struct State {
    uint64_t generation = 0;
    std::function<void()> fire;
  };
  HeadlessMainLoop& loop_;
  const bool keepsDelay_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

std::unique_ptr<IOneShotTimer> HeadlessHost::CreateTimer() { return std::make_unique<LoopTimer>(loop_, false); }

std::unique_ptr<IOneShotTimer> HeadlessHost::CreateRefreshTimer() { return std::make_unique<LoopTimer>(loop_, true); }

bool HeadlessHost::WaitUntil(const std::function<bool()>& done) { return loop_.RunUntil(done, waitIdleTimeoutMs_); }

bool HeadlessHost::RunEmailOptionsDialog(EmailOptionsModel& model) {
  Record({HostCall::kEmailOptionsDialog, model.Values().smtpServer});
  EmailOptionsAnswer answer;
  // With an empty queue, Next counts the call as unscripted and returns false, so the dialog is
  // cancelled and no answer runs.
  return Next(emailOptionsAnswers_, answer) && answer(model);
}

bool HeadlessHost::RunEmailSendDialog(EmailSendDlgModel& model) {
  Record({HostCall::kEmailSendDialog, model.form.subject, model.form.saveFormat, model.fromAddress});
  EmailSendAnswer answer;
  return Next(emailSendAnswers_, answer) && answer(model);
}

void HeadlessHost::Record(HostCall call) {
  // The observer sees every call, even with a record limit of 0.
  if (observer_) observer_(call);
  if (recordLimit_ == 0) return;
  // The oldest call goes first. With a limit of 2 and calls A and B recorded, recording C leaves B
  // and C.
  if (calls_.size() >= recordLimit_) calls_.erase(calls_.begin());
  calls_.push_back(std::move(call));
}

std::vector<std::string> HeadlessHost::Texts(HostCall::Kind kind) const {
  std::vector<std::string> texts;
  for (const HostCall& call : calls_) {
    if (call.kind == kind) texts.push_back(call.text);
  }
  return texts;
}

size_t HeadlessHost::Count(HostCall::Kind kind) const {
  return static_cast<size_t>(
      std::count_if(calls_.begin(), calls_.end(), [kind](const HostCall& call) { return call.kind == kind; }));
}

BoxAnswer HeadlessHost::ShowMessageBox(const MessageBoxRequest& request) {
  Record({HostCall::kBox, request.text, static_cast<int>(request.kind), request.caption});
  // An OK-only box takes nothing from the queue and is not counted as unscripted.
  if (request.buttons == BoxButtons::kOk) return BoxAnswer::kOk;
  // The default is kNo for a yes/no question and kCancel otherwise. A queued answer replaces it,
  // while an empty queue keeps it and counts the call.
  BoxAnswer answer = request.buttons == BoxButtons::kYesNo ? BoxAnswer::kNo : BoxAnswer::kCancel;
  (void)Next(boxAnswers_, answer);
  return answer;
}

void HeadlessHost::ShowStatus(std::string_view text) {
  status_ = text;
  statusShown_ = true;
  Record({HostCall::kShowStatus, std::string(text)});
}

void HeadlessHost::HideStatus() {
  statusShown_ = false;
  Record({HostCall::kHideStatus, {}});
}

void HeadlessHost::SetTitle(std::string_view title) {
  title_ = title;
  Record({HostCall::kTitle, std::string(title)});
}

void HeadlessHost::SetStatusText(std::string_view text) {
  statusText_ = text;
  Record({HostCall::kStatusText, std::string(text)});
}

void HeadlessHost::UpdateViews(int hint) { Record({HostCall::kViewHint, std::to_string(hint), hint}); }

void HeadlessHost::ShowInSegmentList(const CLoggerSegmentEntry* entry) {
  Record({HostCall::kSegmentList, {}, entry != nullptr ? 1 : 0});
}

void HeadlessHost::ShowInPlayerPanel(const CLoggerSegmentEntry* entry, const CLoggerSegmentEntry*) {
  Record({HostCall::kPlayerPanel, {}, entry != nullptr ? 1 : 0});
}

void HeadlessHost::PlaceCaret(uint32_t offsetMs) { Record({HostCall::kCaret, {}, static_cast<int>(offsetMs)}); }

bool HeadlessHost::RunLoginDialog(LoginValues& values) {
  // A prefilled dialog is recorded as 1 even when the server is also a link's.
  Record({HostCall::kLoginDialog, values.server, values.prefilled ? 1 : (values.serverOfLink ? 2 : 0), values.user});
  LoginAnswer answer;
  return Next(loginAnswers_, answer) && answer(values);
}

bool HeadlessHost::RunOpenArchiveDialog(OpenArchiveDlgModel& model) {
  Record({HostCall::kOpenArchiveDialog, model.GetArchive()});
  OpenArchiveAnswer answer;
  return Next(openArchiveAnswers_, answer) && answer(model);
}

bool HeadlessHost::RunSaveConnectionDialog(SaveConnectionDlgModel& model) {
  Record({HostCall::kSaveConnectionDialog, model.path});
  SaveConnectionAnswer answer;
  return Next(saveAnswers_, answer) && answer(model);
}

std::optional<std::string> HeadlessHost::RunFileDialog(const FileDialogRequest& request) {
  Record({HostCall::kFileDialog, request.filter, request.save ? 1 : 0});
  FileAnswer answer;
  if (!Next(fileAnswers_, answer)) return std::nullopt;
  return answer(request);
}

bool HeadlessHost::RegisterFileType(std::string_view extension, std::string_view typeName) {
  Record({HostCall::kRegisterFileType, std::string(extension), 0, std::string(typeName)});
  // RegisterFileType reports success unless a test set the result to false.
  return registerResult_;
}

}  // namespace kestrune
