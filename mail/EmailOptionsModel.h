// The Email Options dialog without its window: the eight SMTP settings with their editable
// flags, what the dialog shows on opening and where its focus goes, the checks of "&Update"
// and "Send Test Message", and taking the confirmed values back into the job and the profile.
// A locked setting (editable flag false) is shown read-only and keeps its value whatever the
// dialog hands back.
//
// Window thread.
#pragma once

#include <string>
#include <string_view>

#include "mail/EmailJob.h"
#include "mail/SmtpMailer.h"

namespace kestrune {

class ISettings;

// The dialog's fields, for the focus.
enum class EmailOptionsField {
  SmtpServer,
  SmtpPort,
  UseSsl,
  UserName,
  Password,
  FromName,
  FromAddress,
  ReplyTo,
  TestDestination,
};

// The texts of the dialog's controls.
struct EmailOptionsInput {
  std::string smtpServer;
  std::string portText;
  bool useSsl = false;
  std::string userName;
  std::string password;
  std::string passwordAgain;
  std::string fromName;
  std::string fromAddress;
  std::string replyTo;
};

// The outcome of a check: on failure the box text and the field that gets the focus.
struct EmailOptionsCheck {
  bool ok = true;
  std::string message;
  EmailOptionsField focus = EmailOptionsField::SmtpServer;
};

inline constexpr std::string_view kPortNotUnderstoodText =
    "The port number was not understood. Please change it to a number from 1 to 65535.";
inline constexpr std::string_view kPortRangeText = "The port number must be between 1 to 65535.";
inline constexpr std::string_view kPasswordsDifferText = "The passwords do not match!";
inline constexpr std::string_view kTestAddressText = "The test email address does not appear to be valid!";
inline constexpr std::string_view kTestSentText = "The test email was sent OK.";
inline constexpr std::string_view kTestSubject = "Test message from Kestrune client";
inline constexpr std::string_view kTestBody = "This is a test message from Kestrune client.";

// The dialog's rule for the stored text of one setting of the section "Email" (a key such as
// "SmtpPort" or "FromEmail"), for a value stored without the dialog: the box text when the
// dialog would refuse it, empty when it passes or the dialog has no rule for the key.
std::string_view CheckEmailSettingText(std::string_view key, std::string_view value);

class EmailOptionsModel {
 public:
  explicit EmailOptionsModel(const EmailJob& job);

  const EmailSmtpSettings& Values() const { return values_; }
  bool IsEditable(EmailSetting setting) const { return editable_[Index(setting)]; }

  // The controls' texts on opening: the port as a decimal number, the password twice.
  EmailOptionsInput Shown() const;
  // The server when editable, else the port, else the first editable of SSL, user name,
  // password, from name, from address and reply-to, else the test destination.
  EmailOptionsField InitialFocus() const;

  // The check both buttons run first. The port text, trimmed, must be a plain decimal number
  // (025, +25, 25a and empty are not) from 1 to 65535; no name, address, server or user name
  // may hold a line break; the from and reply-to addresses, when given, must be plain
  // addresses (IsMailAddress); the password must equal its repetition. On success the model
  // takes the editable values; a failure changes nothing.
  EmailOptionsCheck Validate(const EmailOptionsInput& input);

  // "Send Test Message" after Validate: the trimmed destination must be a plain address
  // (IsMailAddress). On success `message` is the test message to it, sent with TestServer().
  EmailOptionsCheck CheckTestDestination(std::string_view destination, EmailMessage& message) const;
  // The server the test message goes to: the dialog's values, with the job's trust settings
  // as the dialog opened; the log-in only when it belongs to that server (CredentialHost).
  SmtpServerSettings TestServer() const;
  SmtpServerSettings TestServer(const EmailJob& job) const;

  // The server the log-in of `input` belongs to: the server typed when the user changed the
  // server, the user name or the password; otherwise the one it belonged to as the dialog
  // opened.
  std::string CredentialHost(const EmailOptionsInput& input) const;
  std::string CredentialHost() const { return CredentialHost(Shown()); }
  // The note under the password: which server the password goes to; empty without a password.
  std::string PasswordHostText(const EmailOptionsInput& input) const;

  // "&Update" confirmed: each setting the user changed goes into the job; when any changed,
  // the job's settings are written to the profile. Returns whether anything changed. Settings
  // the job received meanwhile (a settings fetch) stay unless the user changed the same one.
  // A changed server, user name or password binds the log-in to the server now in the job.
  bool ApplyTo(EmailJob& job, ISettings& settings) const;

 private:
  EmailSmtpSettings opened_;  // as the dialog opened
  EmailSmtpSettings values_;
  EmailEditableFlags editable_;
  std::string credentialHost_;  // as the dialog opened
  std::string caFile_;
  uint32_t smtpTimeoutSeconds_ = 60;
};

}  // namespace kestrune
