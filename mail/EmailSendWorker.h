// The send worker: mails the attachment of an email job on a thread of its own, through the
// mail kit (SmtpMailer), and reports to the window thread with document events:
// kDocEventEmailSending when the send starts, then kDocEventEmailSent or kDocEventEmailFailed.
// A send ended by Abort (the user's Stop, the document closing) posts nothing more.
//
// The worker sends its own copy of the job: the window thread may change the job meanwhile.
// Start, GetResult, Abort, Stop and Wait belong to the owner thread (the document's window
// thread, or a command-line tool's main thread); Abort may also come from any other thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/SerialWorker.h"
#include "mail/EmailJob.h"
#include "mail/SmtpMailer.h"

namespace kestrune {

class IDocEventPoster;

struct EmailSendResult {
  bool sent = false;
  bool aborted = false;    // ended by Abort: no box for it
  std::string errorText;  // why it was not sent
};

// What the job says about the server and the message: the SMTP settings (SSL on port 465 is
// implicit TLS, elsewhere STARTTLS; the user name and password only when the server is the one
// they belong to), and the recipient's address as both name and address of the one recipient.
SmtpServerSettings EmailServerOf(const EmailJob& job);
EmailMessage EmailMessageOf(const EmailJob& job);

class EmailSendWorker {
 public:
  EmailSendWorker() = default;
  ~EmailSendWorker();  // Stop
  EmailSendWorker(const EmailSendWorker&) = delete;
  EmailSendWorker& operator=(const EmailSendWorker&) = delete;

  // Starts mailing a copy of `job` (an earlier send still running is stopped first). Returns
  // the send's serial number, the argument of its events. `poster` (may be null) must outlive
  // the send.
  intptr_t Start(const EmailJob& job, IDocEventPoster* poster);

  // The result of send `serial`, for its kDocEventEmailFailed or kDocEventEmailSent. False
  // when that send has not ended or was replaced by a later one.
  bool GetResult(intptr_t serial, EmailSendResult& out);

  // Ends the send in flight at once; nothing more is posted for it. Any thread; never blocks.
  void Abort();
  // Aborts and waits for the worker to end. No worker outlives this.
  void Stop();
  // The blocking form for callers without an event loop: waits until the current send has
  // ended and returns its result (a result with "not started" when there was none).
  EmailSendResult Wait();

 private:
  void Send(intptr_t serial, const EmailJob& job, IDocEventPoster* poster, SmtpMailer& mailer);

  SerialWorker<EmailSendResult> worker_;
};

}  // namespace kestrune
