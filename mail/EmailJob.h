// The email job of a session: the SMTP settings with their editable flags, the log-in values
// the settings fetch uses, and the message being mailed (recipient, subject, text, attachment).
// The settings live in the section "Email" of the application profile; the SMTP password is
// kept there scrambled under the PC key, never as typed.
//
// A plain value owned by the document and used on the window thread only; workers get their
// own copy (the send worker) or hand their result back to the window thread (the settings
// fetch).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

class ISettings;

// The eight SMTP settings, in the order the Email Options dialog shows them.
enum class EmailSetting {
  SmtpServer,
  SmtpPort,
  UseSsl,
  UserName,
  Password,
  FromName,
  FromAddress,
  ReplyTo,
};
inline constexpr int kEmailSettingCount = 8;
inline constexpr int Index(EmailSetting setting) { return static_cast<int>(setting); }

// The values of the eight settings.
struct EmailSmtpSettings {
  std::string smtpServer;
  uint16_t smtpPort = 25;
  bool useSsl = false;
  std::string userName;
  std::string password;  // in the clear in memory only
  std::string fromName;
  std::string fromAddress;
  std::string replyTo;

  bool operator==(const EmailSmtpSettings&) const = default;
};

// Editable flags, indexed by EmailSetting. A locked setting (false) came from the server's
// settings page and is shown read-only.
using EmailEditableFlags = std::array<bool, kEmailSettingCount>;

struct EmailJob {
  // Copied from the log-in for the settings fetch.
  std::string server;
  std::string user;
  std::string password;
  bool fetchResult = false;  // the last settings fetch read the page whole

  EmailSmtpSettings smtp;
  EmailEditableFlags editable{true, true, true, true, true, true, true, true};
  // The SMTP server that the user name and password belong to ("UserPassHost"): they are sent
  // to no other, so a settings page that names another server does not receive them.
  std::string credentialHost;

  std::string recipient;  // the address the user typed last
  std::string subject;
  std::string message;     // body text, lines ended with CR LF
  std::string tempFolder;  // folder of the attachment, no trailing '/'
  std::string attachmentPath;
  std::string errorText;  // the last failed send's error text
  int saveFormat = 1;     // 1: attach as ".mp3", 0: as ".ap3"

  // An extra CA file trusted besides the system's store (tests, private CAs); taken from the
  // environment variable KESTRUNE_CA_FILE when the job is loaded.
  std::string caFile;
  // Silence of the SMTP server for this long ends a send ("SmtpTimeout").
  uint32_t smtpTimeoutSeconds = 60;

  // Fetch result false, every setting editable.
  void ResetFlags();
  bool IsEditable(EmailSetting setting) const { return editable[Index(setting)]; }
};

// Keys of the section "Email" and their defaults.
inline constexpr const char* kEmailSection = "Email";
inline constexpr const char* kDefaultEmailSubject = "Kestrune audio email";
inline constexpr int kDefaultSaveFormat = 1;
inline constexpr int kDefaultSmtpTimeout = 60;
inline constexpr int kMaxSmtpTimeout = 3600;
// The registry key of a setting ("SmtpServer", "SmtpPort", "UseSSL", ...).
const char* EmailSettingKey(EmailSetting setting);

// The box shown when the attachment folder cannot be made ready; the folder follows it.
inline constexpr std::string_view kTempFolderErrorText =
    "Error: Unable to find the temp folder or user does not have enough rights to it!\nFolder=";
// The box shown when a subject, name or address holds a line break.
inline constexpr std::string_view kLineBreakErrorText =
    "Line breaks are not allowed in the subject, names or addresses.";

// Builds the job from the profile: the settings, the server the log-in belongs to
// ("UserPassHost"; a profile without it, "SmtpServer", which was stored with it), "Subject",
// "SaveFormat", "SmtpTimeout", the attachment folder
// (the per-user folder of EmailTempFolder.h, made ready here, or "TempFolder" when that is not
// empty) and the CA file from the environment. Every editable flag starts true. False when the
// per-user folder could not be made ready: the job is complete all the same, and the caller
// shows kTempFolderErrorText followed by `folderInError`.
[[nodiscard]] bool LoadEmailJob(ISettings& settings, EmailJob& job, std::string& folderInError);

// Writes the eight settings ("UseSSL" as 1 or 0, "UserPass" scrambled under the PC key) and the
// server the log-in belongs to ("UserPassHost"). False when the store refused a value.
[[nodiscard]] bool StoreEmailSettings(ISettings& settings, const EmailSmtpSettings& smtp,
                                      std::string_view credentialHost);

// Whether two SMTP server names are the same host (ASCII case does not count).
bool SameSmtpHost(std::string_view a, std::string_view b);

// Remembers "Subject" and "SaveFormat" after a Send.
[[nodiscard]] bool StoreSubjectAndFormat(ISettings& settings, const EmailJob& job);

// The box shown when an email address is not a plain address.
inline constexpr std::string_view kAddressErrorText =
    "An email address must have exactly one @, at most 254 characters and no spaces, angle brackets or control "
    "characters.";

// True when text holds a CR or LF; such a text is refused wherever it would reach a mail header
// or the SMTP envelope.
bool HasLineBreak(std::string_view text);

// True when `address` can stand as it is between the angle brackets of the SMTP envelope
// (MAIL FROM, RCPT TO) and of a header: exactly one '@', at most 254 bytes, and no '<', '>',
// white space, control character or NUL, which would end the address early or add parameters
// to the command (NOTIFY=, ORCPT=, AUTH=).
bool IsMailAddress(std::string_view address);

// True when a text of the job that reaches a header or the SMTP conversation (subject, from
// name, from address, reply-to, recipient, SMTP server, user name) holds a line break.
bool HasHeaderLineBreak(const EmailJob& job);

}  // namespace kestrune
