// The document's email side: the email job loaded from the profile, the settings fetch after
// each log-in (document event 9 applies its result), the Email Options and Email Cue List
// Audio commands, and the send worker's events (6 sending, 7 failed, 8 sent).
//
// Both workers report with the serial number of the fetch or send that posted: an event of an
// earlier, replaced or abandoned one finds no result and is dropped.
#include "foundation/ISettings.h"
#include "mail/EmailCueListAudio.h"
#include "mail/EmailOptionsModel.h"
#include "mail/EmailSendDlgModel.h"
#include "mail/EmailTempFolder.h"
#include "session/CKestrunePlay5Doc.h"

namespace {

constexpr const char* kNoFromAddress = "Please fill in your name and email address in the email options dialog!";

}  // namespace

void CKestrunePlay5Doc::LoadEmailSettings() {
  std::string folder;
  if (!LoadEmailJob(AppSettings(), emailJob_, folder)) Box(std::string(kTempFolderErrorText) + folder);
}

void CKestrunePlay5Doc::StartEmailSettingsFetch() {
  fetchSerial_ = fetch_.Start(emailJob_, server_, user_, password_, &poster_);
}

void CKestrunePlay5Doc::StopEmailWorkers() {
  fetch_.Stop();
  fetchSerial_ = 0;
  sendWorker_.Stop();
  sending_ = false;
}

void CKestrunePlay5Doc::OnEmailEvent(int code, intptr_t argument) {
  switch (code) {
    case kEventEmailSending:
      if (sending_ && argument == sendSerial_) host_.ShowStatus(kSendingEmail);
      break;
    case kEventEmailFailed: {
      EmailSendResult result;
      if (!sending_ || argument != sendSerial_ || !sendWorker_.GetResult(argument, result)) break;
      sending_ = false;
      host_.HideStatus();
      host_.SetStatusText(kEmailNotSent);
      // The machine does not wait in EMAIL_FILE for a Stop after a failed mail.
      MachineStop();
      Box(result.errorText);
      break;
    }
    case kEventEmailSent: {
      EmailSendResult result;
      if (!sending_ || argument != sendSerial_ || !sendWorker_.GetResult(argument, result)) break;
      sending_ = false;
      host_.HideStatus();
      // Only a mail that went out counts as the cue list kept.
      modified_ = false;
      host_.SetStatusText("Email sent to " + emailJob_.recipient);
      MachineEmailComplete();
      break;
    }
    case kEventEmailSettings:
      (void)fetch_.Apply(argument, emailJob_);
      if (argument == fetchSerial_) fetchSerial_ = 0;
      break;
    default: break;
  }
}

void CKestrunePlay5Doc::OnEmailOptions() {
  EmailOptionsModel model(emailJob_);
  if (!host_.RunEmailOptionsDialog(model)) return;
  (void)model.ApplyTo(emailJob_, AppSettings());
}

void CKestrunePlay5Doc::OnEmailCueListAudio() {
  while (emailJob_.smtp.fromAddress.empty()) {
    MessageBoxRequest request;
    request.text = kNoFromAddress;
    request.buttons = BoxButtons::kOkCancel;
    request.kind = BoxKind::kQuestion;
    if (host_.ShowMessageBox(request) != BoxAnswer::kOk) return;
    OnEmailOptions();
  }
  const std::vector<const CLoggerSegmentEntry*> entries = cueList_->GetEntries();
  EmailSendDlgModel model;
  model.fromName = emailJob_.smtp.fromName;
  model.fromAddress = emailJob_.smtp.fromAddress;
  model.form.recipient = emailJob_.recipient;
  model.form.subject = emailJob_.subject;
  model.form.message = ComposeEmailMessage(entries, archiveName_);
  model.form.saveFormat = emailJob_.saveFormat;
  if (!host_.RunEmailSendDialog(model)) return;
  if (!AcceptEmailSendForm(emailJob_, model.form, AppSettings())) {
    Box(std::string(EmailSendFormProblem(model.form)));
    return;
  }
  // The attachment goes into a folder of this user's own, as a new file nobody else can read.
  if (!PrepareEmailAttachment(emailJob_, EmailAttachmentName(entries))) {
    Box(std::string(kTempFolderErrorText) + emailJob_.tempFolder);
    return;
  }
  if (!OpenWriter(emailJob_.attachmentPath, true)) return;
  (void)machine_.EmailFile();
}
