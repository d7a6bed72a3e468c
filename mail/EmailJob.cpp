/*
 * Reads and writes the mail settings of the profile's "Email" section and checks texts bound for
 * headers and the SMTP envelope. LoadEmailJob rebuilds the job from defaults, falls back to
 * defaults for an out-of-range port or timeout, and prepares the attachment folder.
 * StoreEmailSettings and StoreSubjectAndFormat write the values back. The password passes through
 * a scrambler keyed to this PC in both directions.
 */
#include "mail/EmailJob.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "credentials/TextScrambler.h"
#include "foundation/ISettings.h"
#include "mail/EmailTempFolder.h"

namespace kestrune {

namespace {

// Indexed by Index(EmailSetting), so this order must match the enum's; some keys differ from the
// enum names (UseSSL, UserPass, FromEmail).
constexpr const char* kSettingKeys[kEmailSettingCount] = {
    "SmtpServer", "SmtpPort", "UseSSL", "UserName", "UserPass", "FromName", "FromEmail", "ReplyTo",
};
constexpr const char* kTempFolderKey = "TempFolder";
constexpr const char* kSubjectKey = "Subject";
constexpr const char* kSaveFormatKey = "SaveFormat";
constexpr const char* kSmtpTimeoutKey = "SmtpTimeout";
constexpr const char* kCredentialHostKey = "UserPassHost";
constexpr int kDefaultPort = 25;

// The stored password is scrambled under the PC key, so the profile never holds it readable
// and a copied profile does not carry it to another machine.
std::string ScramblePassword(const std::string& plain) {
  TextScrambler scrambler;
  scrambler.SetPcKey();
  return scrambler.Scramble(plain);
}

std::string UnscramblePassword(const std::string& stored) {
  TextScrambler scrambler;
  scrambler.SetPcKey();
  std::string plain;
  // A stored value that fails to unscramble loads as an empty password, not as its stored text.
  return scrambler.Unscramble(stored, plain) ? plain : std::string();
}

}  // namespace

void EmailJob::ResetFlags() {
  fetchResult = false;
  editable.fill(true);
}

const char* EmailSettingKey(EmailSetting setting) { return kSettingKeys[Index(setting)]; }

bool LoadEmailJob(ISettings& settings, EmailJob& job, std::string& folderInError) {
  auto text = [&](EmailSetting setting) { return settings.GetString(kEmailSection, EmailSettingKey(setting), ""); };
  // Starting from a default job clears every field before the profile is read, including the
  // recipient, message and editable flags.
  job = EmailJob();
  job.smtp.smtpServer = text(EmailSetting::SmtpServer);
  const int port = settings.GetInt(kEmailSection, EmailSettingKey(EmailSetting::SmtpPort), kDefaultPort);
  // An out-of-range port, such as 0 or 70000, falls back to 25.
  job.smtp.smtpPort = port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : kDefaultPort;
  job.smtp.useSsl = settings.GetInt(kEmailSection, EmailSettingKey(EmailSetting::UseSsl), 0) != 0;
  job.smtp.userName = text(EmailSetting::UserName);
  job.smtp.password = UnscramblePassword(text(EmailSetting::Password));
  job.smtp.fromName = text(EmailSetting::FromName);
  job.smtp.fromAddress = text(EmailSetting::FromAddress);
  job.smtp.replyTo = text(EmailSetting::ReplyTo);
  job.credentialHost = settings.GetString(kEmailSection, kCredentialHostKey, job.smtp.smtpServer);
  job.subject = settings.GetString(kEmailSection, kSubjectKey, kDefaultEmailSubject);
  job.saveFormat = settings.GetInt(kEmailSection, kSaveFormatKey, kDefaultSaveFormat);
  const int timeout = settings.GetInt(kEmailSection, kSmtpTimeoutKey, kDefaultSmtpTimeout);
  // A timeout outside 1 to 3600 seconds, such as 0, falls back to 60.
  job.smtpTimeoutSeconds =
      static_cast<uint32_t>(timeout >= 1 && timeout <= kMaxSmtpTimeout ? timeout : kDefaultSmtpTimeout);

  job.tempFolder = DefaultEmailTempFolder();
  // The return value and folderInError depend only on the per-user folder, even when a
  // "TempFolder" value replaces it below; that chosen folder is not prepared here.
  const bool folderReady = PrepareEmailTempFolder(job.tempFolder);
  folderInError = folderReady ? std::string() : job.tempFolder;
  std::string chosen = settings.GetString(kEmailSection, kTempFolderKey, "");
  while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
  if (!chosen.empty()) job.tempFolder = chosen;

  const char* caFile = std::getenv("KESTRUNE_CA_FILE");
  if (caFile != nullptr) job.caFile = caFile;
  return folderReady;
}

bool StoreEmailSettings(ISettings& settings, const EmailSmtpSettings& smtp, std::string_view credentialHost) {
  auto text = [&](EmailSetting setting, const std::string& value) {
    return settings.WriteString(kEmailSection, EmailSettingKey(setting), value);
  };
  // The &= chain still attempts every write after one fails, so a single refused value does not
  // stop the others.
  bool stored = text(EmailSetting::SmtpServer, smtp.smtpServer);
  stored &= settings.WriteInt(kEmailSection, EmailSettingKey(EmailSetting::SmtpPort), smtp.smtpPort);
  stored &= settings.WriteInt(kEmailSection, EmailSettingKey(EmailSetting::UseSsl), smtp.useSsl ? 1 : 0);
  stored &= text(EmailSetting::UserName, smtp.userName);
  stored &= text(EmailSetting::Password, ScramblePassword(smtp.password));
  stored &= text(EmailSetting::FromName, smtp.fromName);
  stored &= text(EmailSetting::FromAddress, smtp.fromAddress);
  stored &= text(EmailSetting::ReplyTo, smtp.replyTo);
  stored &= settings.WriteString(kEmailSection, kCredentialHostKey, credentialHost);
  return stored;
}

bool StoreSubjectAndFormat(ISettings& settings, const EmailJob& job) {
  const bool subject = settings.WriteString(kEmailSection, kSubjectKey, job.subject);
  // Both writes run before their results are combined, so a failed subject write does not skip the
  // format.
  const bool format = settings.WriteInt(kEmailSection, kSaveFormatKey, job.saveFormat);
  return subject && format;
}

bool SameSmtpHost(std::string_view a, std::string_view b) {
  // Sizes are compared first so std::equal never reads past b; each byte goes through unsigned
  // char before tolower, which takes no negative value other than EOF. "SMTP.Host" and "smtp.host"
  // match.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool IsMailAddress(std::string_view address) {
  constexpr size_t kMaxAddress = 254;
  if (address.empty() || address.size() > kMaxAddress) return false;
  size_t ats = 0;
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes up to 0x20 cover NUL, the control characters and space; 0x7F is DEL; bytes from 0x80
    // up pass.
    if (byte <= 0x20 || byte == 0x7F || c == '<' || c == '>') return false;
    ats += c == '@' ? 1 : 0;
  }
  // An address with no '@', or with two, fails here.
  return ats == 1;
}

bool HasHeaderLineBreak(const EmailJob& job) {
  for (const std::string* text : {&job.subject, &job.smtp.fromName, &job.smtp.fromAddress, &job.smtp.replyTo,
                                  &job.recipient, &job.smtp.smtpServer, &job.smtp.userName}) {
    if (HasLineBreak(*text)) return true;
  }
  return false;
}

}  // namespace kestrune
