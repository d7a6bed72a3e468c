// The settings fetch: after each successful log-in the logger's web interface (two ports above
// the logger port) is asked for the SMTP settings it publishes, which replace the session's
// and may lock some of them against editing. The page answers lines "+x=value" (editable) or
// "-x=value" (locked), x one of s (SMTP server), t (port), l (use SSL: "1..."), u (user
// name), p (password, scrambled with the "EmailServiceKey" key text), n (from name), f (from
// address), r (reply-to); a password that does not unscramble is empty. The first line that is
// not of this form ends the reading; the lines before it count. Fetched values live in memory
// only.
//
// Threads: Start, Apply, Abort, Stop and Wait belong to the window thread (or one owner
// thread). The request runs on a worker thread that writes nothing the window thread uses: it
// keeps its result for Apply and posts kDocEventEmailSettings with the fetch's serial number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SerialWorker.h"
#include "mail/EmailJob.h"

namespace kestrune {

class IDocEventPoster;

// "host:port" two ports above the logger port of `serverAddress` ("host:9020" gives
// "host:9022"); false when the address names no port (nothing before or after a ':'), the
// port is above 65533, or the host is not a plain host name or address.
[[nodiscard]] bool EmailSettingsTarget(std::string_view serverAddress, std::string& target);

// "/getemail?user=" + UrlEscape(user) + "&pass=" + UrlEscape(password).
std::string EmailSettingsPath(std::string_view user, std::string_view password);

struct EmailSettingsFetchResult {
  bool fetchResult = false;  // the page was read to its end without a bad line
  EmailSmtpSettings values;
  EmailEditableFlags present{};   // the page named the setting
  EmailEditableFlags editable{};  // and left it editable

  // Sets the job's fetch result and, for each setting the page named, its value and flag. A
  // page that names a server other than the one the job's log-in belongs to and supplies a user
  // name or password replaces the whole log-in (what it leaves out is empty); without them the
  // job's log-in stays, bound to its own server (EmailServerOf leaves it out).
  void ApplyTo(EmailJob& job) const;
};

// Reads the page's lines (as GetWebPage gives them). A line is bad when its first character is
// neither '+' nor '-', its third is not '=', its letter is unknown or its port is not a number
// from 1 to 65535. A password that does not unscramble with `keyText` reads as empty.
EmailSettingsFetchResult ParseEmailSettings(std::string_view page, std::string_view keyText);

class EmailSettingsFetch {
 public:
  EmailSettingsFetch();
  ~EmailSettingsFetch();  // Stop
  EmailSettingsFetch(const EmailSettingsFetch&) = delete;
  EmailSettingsFetch& operator=(const EmailSettingsFetch&) = delete;

  // Resets the job's flags, copies server, user and password into it and starts the fetch on a
  // worker thread (a fetch still running is stopped first). Returns the fetch's serial number,
  // or 0 when the server address gives no target and nothing was started. `poster` (may be
  // null) must outlive the fetch; it gets kDocEventEmailSettings unless the fetch is aborted.
  intptr_t Start(EmailJob& job, const std::string& server, const std::string& user,
                 const std::string& password, IDocEventPoster* poster);

  // Applies the result of fetch `serial` to the job, once. False when that fetch has not
  // ended, was replaced by a later one or was applied already.
  bool Apply(intptr_t serial, EmailJob& job);

  // Ends a fetch in flight without a result; returns at once.
  void Abort();
  // Aborts and waits for the worker to end. No worker outlives this.
  void Stop();
  // Waits until the fetch has ended (its time-outs bound the wait).
  void Wait();

 private:
  SerialWorker<EmailSettingsFetchResult> worker_;
};

}  // namespace kestrune
