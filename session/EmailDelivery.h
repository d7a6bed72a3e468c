// The document's email side: the email job loaded from the profile, the settings fetch after
// each log-in, the send worker of a mail with the state of its sending, and the dialogs of the
// Email Options and Email Cue List Audio commands.
//
// Both workers report through the host with the serial number of the fetch or send that posted
// (document events 6 sending, 7 failed, 8 sent, 9 settings fetched): an event of an earlier,
// replaced or abandoned one finds no result and is dropped. Everything but the workers runs on
// the window thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mail/EmailJob.h"
#include "mail/EmailSendWorker.h"
#include "mail/EmailSettingsFetch.h"
#include "session/IDocumentHost.h"

namespace kestrune {

class CLoggerSegmentEntry;

class EmailDelivery {
 public:
  // Status texts of a mail: while it is sent, and after one that did not go out.
  static constexpr const char* kSendingEmail = "Sending email message...";
  static constexpr const char* kEmailNotSent = "The email was not sent.";

  // What an event of the workers means for the document.
  struct Outcome {
    enum Kind { kNothing, kSent, kFailed } kind = kNothing;
    std::string errorText;  // kFailed: the box to show once the machine has stopped
  };

  // The settings are the application profile's (AppSettings).
  explicit EmailDelivery(IDocumentHost& host) : host_(host) {}
  EmailDelivery(const EmailDelivery&) = delete;
  EmailDelivery& operator=(const EmailDelivery&) = delete;

  EmailJob& Job() { return job_; }
  // Loads the job from the profile; a temporary folder that cannot be made gets its box.
  void Load();

  // Asks the logger's web interface for its SMTP settings (after a log-in).
  void StartFetch(const std::string& server, const std::string& user, const std::string& password);
  // A settings fetch has been started and its result not yet applied.
  bool IsFetchPending() const { return fetchSerial_ != 0; }

  // Email Options: the dialog, then its values are taken over (and stored).
  void RunOptions();
  // Email Cue List Audio up to the attachment: the from address (asking for Email Options while
  // it is empty), the send dialog with the message listing `entries` of `archive`, and a new
  // attachment name in the user's own folder. False when the user cancelled or after the box
  // that says why not.
  [[nodiscard]] bool Compose(const std::vector<const CLoggerSegmentEntry*>& entries, const std::string& archive);

  // Mails the job's attachment on the send worker.
  void StartSend();
  bool IsSending() const { return sending_; }
  // A send in flight is abandoned: nothing more is posted for it, and the status bar says so.
  void Abandon();
  // Ends both workers; no worker outlives this.
  void Stop();

  // A document event of the workers: the sending status, a fetch's result applied, or the end
  // of the send in flight (the status says so; the rest is the document's).
  Outcome OnEvent(int code, intptr_t argument);

 private:
  IDocumentHost& host_;
  EmailJob job_;
  EmailSettingsFetch fetch_;
  EmailSendWorker sendWorker_;
  intptr_t sendSerial_ = 0;
  intptr_t fetchSerial_ = 0;  // the fetch whose result is awaited; 0: none
  bool sending_ = false;
};

}  // namespace kestrune
