// The mail kit: sends one message with at most one file attachment to one recipient through
// an SMTP server, with libcurl.
//
// With "use SSL" the connection is encrypted before anything else is said: with implicit TLS
// from the first byte (port-465 style), otherwise through STARTTLS, which the server must offer
// (the send fails otherwise). The
// server's certificate is verified against the system's store and, when given, an extra CA
// file. Time-outs: the connection must stand within 30 s, and a send during which nothing goes
// either way for the stall limit (60 s unless the settings say otherwise) gives up at once,
// whatever it was waiting for; the connection is closed then, not kept.
//
// SendEmail blocks the calling thread until the send has ended; Abort, from any thread, ends it
// at once. A failed send says what went wrong (libcurl's error text). A
// subject, name or address with a line break, and an address that is not a plain address
// (IsMailAddress), are refused before anything is sent. Names and long subjects are encoded
// and folded, so no header line reaches 998 characters.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Result.h"

namespace kestrune {

class CurlTransfer;

struct SmtpServerSettings {
  std::string host;  // a host name or address, without a port
  uint16_t port = 25;
  bool useSsl = false;
  bool implicitTls = false;  // with useSsl: TLS from the first byte instead of STARTTLS
  std::string userName;      // empty: no log-in
  std::string password;
  std::string caFile;  // empty: the system's store only
  uint32_t stallLimitSeconds = 60;  // silence either way for this long ends the send
};

// The error text of a send the stall limit ended.
std::string SmtpStallText(uint32_t seconds);

struct EmailMessage {
  std::string subject;
  std::string body;  // plain text, lines ended with CR LF
  std::string fromName;
  std::string fromAddress;
  std::string replyTo;  // empty: none
  std::string recipientName;
  std::string recipientAddress;
  std::string attachmentPath;  // empty: no attachment
};

// What a send in flight reports: how much of the message has gone out. Readable from any
// thread while SendEmail runs.
class MyMailProgress {
 public:
  int SendPercentDone() const { return sendPercent_.load(); }

 private:
  friend class SmtpMailer;
  std::atomic<int> sendPercent_{0};
};

class SmtpMailer {
 public:
  SmtpMailer();
  ~SmtpMailer();
  SmtpMailer(const SmtpMailer&) = delete;
  SmtpMailer& operator=(const SmtpMailer&) = delete;

  // Sends `message` through `server`: success when the server accepted it, else why not. One
  // send per mailer.
  Result<> SendEmail(const SmtpServerSettings& server, const EmailMessage& message);
  // Ends a send in flight (or the next one, before it connects). Any thread; never blocks.
  void Abort();

  // Whether the last send ended because of Abort.
  bool Aborted() const;
  const MyMailProgress& Progress() const { return progress_; }

 private:
  std::unique_ptr<CurlTransfer> transfer_;
  MyMailProgress progress_;
  bool aborted_ = false;
};

}  // namespace kestrune
