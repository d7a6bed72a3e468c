#include "mail/EmailSendWorker.h"

#include <pthread.h>

#include "cuelist/IDocEventPoster.h"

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
  message.recipientAddress = job.recipient;
  message.attachmentPath = job.attachmentPath;
  return message;
}

EmailSendWorker::~EmailSendWorker() { Stop(); }

intptr_t EmailSendWorker::Start(const EmailJob& job, IDocEventPoster* poster) {
  Stop();
  const intptr_t serial = ++lastSerial_;
  {
    std::lock_guard<std::mutex> hold(lock_);
    aborted_ = false;
    resultSerial_ = 0;
    result_ = EmailSendResult();
    mailer_ = std::make_unique<SmtpMailer>();
  }
  thread_ = std::thread(&EmailSendWorker::Run, this, serial, job, poster);
  return serial;
}

void EmailSendWorker::Run(intptr_t serial, EmailJob job, IDocEventPoster* poster) {
  (void)pthread_setname_np(pthread_self(), "EmailSend");
  try {
    Send(serial, job, poster);
  } catch (...) {
    // Out of memory while keeping the result: the send ends without one.
  }
}

void EmailSendWorker::Send(intptr_t serial, const EmailJob& job, IDocEventPoster* poster) {
  EmailSendResult result;
  try {
    const SmtpServerSettings server = EmailServerOf(job);
    const EmailMessage message = EmailMessageOf(job);
    bool abortedEarly = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      abortedEarly = aborted_;
    }
    if (!abortedEarly) {
      if (poster != nullptr) poster->PostDocEvent(kDocEventEmailSending, serial);
      result.sent = mailer_->SendEmail(server, message);
      result.aborted = mailer_->Aborted();
      result.errorText = mailer_->LastErrorText();
    }
  } catch (...) {
    result = EmailSendResult();
    result.errorText = "The email could not be sent: out of memory.";
  }
  const bool sent = result.sent;
  bool aborted = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    aborted = !sent && (result.aborted || aborted_);
    result.aborted = aborted;
    if (aborted) result.errorText = kStoppedText;
    result_ = std::move(result);
    resultSerial_ = serial;
  }
  if (!aborted && poster != nullptr) poster->PostDocEvent(sent ? kDocEventEmailSent : kDocEventEmailFailed, serial);
}

bool EmailSendWorker::GetResult(intptr_t serial, EmailSendResult& out) {
  std::lock_guard<std::mutex> hold(lock_);
  if (serial == 0 || resultSerial_ != serial) return false;
  out = result_;
  return true;
}

void EmailSendWorker::Abort() {
  std::lock_guard<std::mutex> hold(lock_);
  aborted_ = true;
  if (mailer_) mailer_->Abort();
}

void EmailSendWorker::Stop() {
  Abort();
  if (thread_.joinable()) thread_.join();
}

EmailSendResult EmailSendWorker::Wait() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  if (resultSerial_ == 0) {
    EmailSendResult none;
    none.errorText = "No email is being sent.";
    return none;
  }
  return result_;
}
