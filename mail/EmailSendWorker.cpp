/*
 * Runs one email send at a time on a SerialWorker thread. Start hands the thread a copy of the job
 * and a shared SmtpMailer, and makes the mailer's Abort the worker's abort hook. Send builds the
 * server settings and message from the job, posts the sending event, sends, and stores the outcome
 * under its serial with Keep. It then posts sent or failed unless the send counts as aborted.
 * GetResult and Wait read what Keep stored.
 */
#include "mail/EmailSendWorker.h"

#include <memory>
#include <optional>

#include "cuelist/IDocEventPoster.h"

namespace kestrune {

namespace {

// Servers on this port speak TLS from the first byte; elsewhere SSL means STARTTLS.
constexpr uint16_t kImplicitTlsPort = 465;
constexpr const char* kStoppedText = "The email was not sent: stopped.";

}  // namespace

SmtpServerSettings EmailServerOf(const EmailJob& job) {
  SmtpServerSettings server;
  server.host = job.smtp.smtpServer;
  server.port = job.smtp.smtpPort;
  server.useSsl = job.smtp.useSsl;
  // Set from the port alone; SmtpMailer uses it only together with useSsl, so 465 without SSL
  // stays plain SMTP and 587 with SSL gets STARTTLS.
  server.implicitTls = job.smtp.smtpPort == kImplicitTlsPort;
  // The log-in goes only to the server it belongs to.
  if (SameSmtpHost(job.smtp.smtpServer, job.credentialHost)) {
    server.userName = job.smtp.userName;
    server.password = job.smtp.password;
  }
  server.caFile = job.caFile;
  server.stallLimitSeconds = job.smtpTimeoutSeconds;
  return server;
}

EmailMessage EmailMessageOf(const EmailJob& job) {
  EmailMessage message;
  message.subject = job.subject;
  message.body = job.message;
  message.fromName = job.smtp.fromName;
  message.fromAddress = job.smtp.fromAddress;
  message.replyTo = job.smtp.replyTo;
  message.recipientName = job.recipient;
  // The job has no separate name, so the address doubles as the display name.
  message.recipientAddress = job.recipient;
  message.attachmentPath = job.attachmentPath;
  return message;
}

EmailSendWorker::~EmailSendWorker() { Stop(); }

intptr_t EmailSendWorker::Start(const EmailJob& job, IDocEventPoster* poster) {
  // The mailer is the job's own: an Abort from any thread reaches the one that sends.
  auto mailer = std::make_shared<SmtpMailer>();
  return worker_.Start(
      "EmailSend",
      [this, job, poster, mailer](intptr_t serial) {
        try {
          Send(serial, job, poster, *mailer);
        } catch (...) {
          // Out of memory while keeping the result: the send ends without one.
        }
      },
      [mailer] { mailer->Abort(); });
}

void EmailSendWorker::Send(intptr_t serial, const EmailJob& job, IDocEventPoster* poster, SmtpMailer& mailer) {
  EmailSendResult result;
  try {
    const SmtpServerSettings server = EmailServerOf(job);
    const EmailMessage message = EmailMessageOf(job);
    // After an early abort the send is skipped and result stays default; Keep then marks it
    // aborted if abortedByOwner says so.
    if (!worker_.Aborted()) {
      if (poster != nullptr) poster->PostDocEvent(kDocEventEmailSending, serial);
      const Result<> sent = mailer.SendEmail(server, message);
      result.sent = sent.Ok();
      result.aborted = mailer.Aborted();
      result.errorText = sent.Reason();
    }
  } catch (...) {
    result = EmailSendResult();
    result.errorText = "The email could not be sent: out of memory.";
  }
  // Copied before Keep's callback moves result away, since the event below still needs it.
  const bool sent = result.sent;
  bool aborted = false;
  (void)worker_.Keep(serial, [&](EmailSendResult& kept, bool abortedByOwner) {
    // A send that succeeded is never marked aborted, so a Stop arriving after success still posts
    // kDocEventEmailSent.
    aborted = !sent && (result.aborted || abortedByOwner);
    result.aborted = aborted;
    if (aborted) result.errorText = kStoppedText;
    kept = std::move(result);
    return true;
  });
  // Aborted sends post nothing, matching Abort's promise in the header.
  if (!aborted && poster != nullptr) poster->PostDocEvent(sent ? kDocEventEmailSent : kDocEventEmailFailed, serial);
}

bool EmailSendWorker::GetResult(intptr_t serial, EmailSendResult& out) { return worker_.Peek(serial, out); }

void EmailSendWorker::Abort() { worker_.Abort(); }

void EmailSendWorker::Stop() { worker_.Stop(); }

EmailSendResult EmailSendWorker::Wait() {
  if (std::optional<EmailSendResult> result = worker_.Wait()) return *result;
  // Wait yields no value when no send was started, so this default stands in as a failed result.
  EmailSendResult none;
  none.errorText = "No email is being sent.";
  return none;
}

}  // namespace kestrune
