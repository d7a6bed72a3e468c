#include "session/EmailDelivery.h"

#include "cuelist/IDocEventPoster.h"
#include "foundation/ISettings.h"
#include "mail/EmailCueListAudio.h"
#include "mail/EmailOptionsModel.h"
#include "mail/EmailSendDlgModel.h"
#include "mail/EmailTempFolder.h"

namespace kestrune {

namespace {

constexpr const char* kNoFromAddress = "Please fill in your name and email address in the email options dialog!";

}  // namespace

void EmailDelivery::Load() {
  std::string folder;
  if (!LoadEmailJob(AppSettings(), job_, folder)) ShowBox(host_, std::string(kTempFolderErrorText) + folder);
}

void EmailDelivery::StartFetch(const std::string& server, const std::string& user, const std::string& password) {
  fetchSerial_ = fetch_.Start(job_, server, user, password, &host_);
}

void EmailDelivery::Stop() {
  fetch_.Stop();
  fetchSerial_ = 0;
  sendWorker_.Stop();
  sending_ = false;
}

void EmailDelivery::StartSend() {
  sending_ = true;
  host_.SetStatusText(kSendingEmail);
  sendSerial_ = sendWorker_.Start(job_, &host_);
}

void EmailDelivery::Abandon() {
  if (!sending_) return;
  sending_ = false;
  sendWorker_.Abort();
  host_.SetStatusText(kEmailNotSent);
}

EmailDelivery::Outcome EmailDelivery::OnEvent(int code, intptr_t argument) {
  Outcome outcome;
  switch (code) {
    case kDocEventEmailSending:
      if (sending_ && argument == sendSerial_) host_.ShowStatus(kSendingEmail);
      break;
    case kDocEventEmailFailed: {
      EmailSendResult result;
      if (!sending_ || argument != sendSerial_ || !sendWorker_.GetResult(argument, result)) break;
      sending_ = false;
      host_.HideStatus();
      host_.SetStatusText(kEmailNotSent);
      outcome.kind = Outcome::kFailed;
      outcome.errorText = std::move(result.errorText);
      break;
    }
    case kDocEventEmailSent: {
      EmailSendResult result;
      if (!sending_ || argument != sendSerial_ || !sendWorker_.GetResult(argument, result)) break;
      sending_ = false;
      host_.HideStatus();
      host_.SetStatusText("Email sent to " + job_.recipient);
      outcome.kind = Outcome::kSent;
      break;
    }
    case kDocEventEmailSettings:
      (void)fetch_.Apply(argument, job_);
      if (argument == fetchSerial_) fetchSerial_ = 0;
      break;
    default: break;
  }
  return outcome;
}

void EmailDelivery::RunOptions() {
  EmailOptionsModel model(job_);
  if (!host_.RunEmailOptionsDialog(model)) return;
  (void)model.ApplyTo(job_, AppSettings());
}

bool EmailDelivery::Compose(const std::vector<const CLoggerSegmentEntry*>& entries, const std::string& archive) {
  while (job_.smtp.fromAddress.empty()) {
    MessageBoxRequest request;
    request.text = kNoFromAddress;
    request.buttons = BoxButtons::kOkCancel;
    request.kind = BoxKind::kQuestion;
    if (host_.ShowMessageBox(request) != BoxAnswer::kOk) return false;
    RunOptions();
  }
  EmailSendDlgModel model;
  model.fromName = job_.smtp.fromName;
  model.fromAddress = job_.smtp.fromAddress;
  model.form.recipient = job_.recipient;
  model.form.subject = job_.subject;
  model.form.message = ComposeEmailMessage(entries, archive);
  model.form.saveFormat = job_.saveFormat;
  if (!host_.RunEmailSendDialog(model)) return false;
  if (!AcceptEmailSendForm(job_, model.form, AppSettings())) {
    ShowBox(host_, std::string(EmailSendFormProblem(model.form)));
    return false;
  }
  // The attachment goes into a folder of this user's own, as a new file nobody else can read.
  if (!PrepareEmailAttachment(job_, EmailAttachmentName(entries))) {
    ShowBox(host_, std::string(kTempFolderErrorText) + job_.tempFolder);
    return false;
  }
  return true;
}

}  // namespace kestrune
