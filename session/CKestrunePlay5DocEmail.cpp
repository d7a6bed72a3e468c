// The document's side of a mail: the Email Options and Email Cue List Audio commands and what
// the email workers' events (6 sending, 7 failed, 8 sent, 9 settings fetched) mean for the
// play/save machine.
#include "session/CKestrunePlay5Doc.h"

namespace kestrune {

void CKestrunePlay5Doc::OnEmailEvent(int code, intptr_t argument) {
  const EmailDelivery::Outcome outcome = email_.OnEvent(code, argument);
  switch (outcome.kind) {
    case EmailDelivery::Outcome::kFailed:
      // The machine does not wait in EMAIL_FILE for a Stop after a failed mail.
      MachineStop();
      Box(outcome.errorText);
      break;
    case EmailDelivery::Outcome::kSent:
      // Only a mail that went out counts as the cue list kept.
      modified_ = false;
      MachineEmailComplete();
      break;
    case EmailDelivery::Outcome::kNothing: break;
  }
}

void CKestrunePlay5Doc::OnEmailOptions() { email_.RunOptions(); }

void CKestrunePlay5Doc::OnEmailCueListAudio() {
  if (!email_.Compose(cueList_->GetEntries(), archiveName_)) return;
  if (!OpenWriter(email_.Job().attachmentPath, true)) return;
  (void)machine_.EmailFile();
}

}  // namespace kestrune
