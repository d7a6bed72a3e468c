// The Email Cue List Audio dialog's values: the sender it shows (read only), and the form the
// user fills in: recipient, subject, message text and the attachment's type. The document
// fills it from the email job and the composed message, the dialog changes the form, and the
// document takes it back with AcceptEmailSendForm.
//
// A plain value; window thread.
#pragma once

#include <string>

#include "mail/EmailCueListAudio.h"

namespace kestrune {

struct EmailSendDlgModel {
  std::string fromName;
  std::string fromAddress;
  EmailSendForm form;
};

}  // namespace kestrune
