/*
 * Keeps two copies of the dialog's SMTP values: the values as opened, which stay fixed as a
 * baseline, and working values that Validate replaces only when every editable field passes. The
 * test-send helpers build their message and server from the working values. ApplyTo copies into
 * the job only the settings that differ from the opening copy, then writes the profile. Which
 * server the log-in belongs to is decided by comparing the server, user name and password with
 * their opening values.
 */
#include "mail/EmailOptionsModel.h"

#include <charconv>

#include "foundation/ISettings.h"
#include "mail/EmailSendWorker.h"

namespace kestrune {

namespace {

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

EmailOptionsCheck Fail(std::string_view message, EmailOptionsField focus) {
  return EmailOptionsCheck{false, std::string(message), focus};
}

// The port edit's rule: the trimmed text must be exactly the decimal form of a number from 1
// to 65535. The box text, or empty with `port` set.
std::string_view CheckPort(std::string_view portText, uint16_t& port) {
  const std::string_view text = Trim(portText);
  unsigned long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars fails on empty text, a sign, or overflow; the end check refuses trailing characters
  // such as "25a"; the round trip through to_string refuses leading zeros, since "025" reads as 25
  // but prints as "25".
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || std::to_string(number) != text) {
    return kPortNotUnderstoodText;
  }
  // Only text that reads cleanly reaches the range message, as "0" and "70000" do.
  if (number == 0 || number > 65535) return kPortRangeText;
  port = static_cast<uint16_t>(number);
  return {};
}

// The rule of a text setting that reaches a header or the SMTP conversation: no line break,
// and an address (when given) must be a plain one.
std::string_view CheckText(EmailSetting setting, std::string_view text) {
  if (HasLineBreak(text)) return kLineBreakErrorText;
  const bool address = setting == EmailSetting::FromAddress || setting == EmailSetting::ReplyTo;
  // An empty from or reply-to address is allowed; only a given one must be plain.
  if (address && !text.empty() && !IsMailAddress(text)) return kAddressErrorText;
  return {};
}

}  // namespace

std::string_view CheckEmailSettingText(std::string_view key, std::string_view value) {
  for (int i = 0; i < kEmailSettingCount; ++i) {
    const auto setting = static_cast<EmailSetting>(i);
    if (key != EmailSettingKey(setting)) continue;
    if (setting == EmailSetting::SmtpPort) {
      uint16_t port = 0;
      return CheckPort(value, port);
    }
    // The password has no text rule; every other text key goes through the same check the dialog
    // uses.
    return setting == EmailSetting::Password ? std::string_view() : CheckText(setting, value);
  }
  return {};
}

// Both copies start equal; opened_ is never changed afterwards.
EmailOptionsModel::EmailOptionsModel(const EmailJob& job)
    : opened_(job.smtp),
      values_(job.smtp),
      editable_(job.editable),
      credentialHost_(job.credentialHost),
      caFile_(job.caFile),
      smtpTimeoutSeconds_(job.smtpTimeoutSeconds) {}

EmailOptionsInput EmailOptionsModel::Shown() const {
  EmailOptionsInput shown;
  shown.smtpServer = values_.smtpServer;
  shown.portText = std::to_string(values_.smtpPort);
  shown.useSsl = values_.useSsl;
  shown.userName = values_.userName;
  shown.password = values_.password;
  // Showing the password twice lets an unchanged dialog pass the repetition check in Validate.
  shown.passwordAgain = values_.password;
  shown.fromName = values_.fromName;
  shown.fromAddress = values_.fromAddress;
  shown.replyTo = values_.replyTo;
  return shown;
}

EmailOptionsField EmailOptionsModel::InitialFocus() const {
  for (int i = 0; i < kEmailSettingCount; ++i) {
    // The first eight fields share EmailSetting's order, so index i names both the flag and the
    // field.
    if (editable_[i]) return static_cast<EmailOptionsField>(i);
  }
  return EmailOptionsField::TestDestination;
}

EmailOptionsCheck EmailOptionsModel::Validate(const EmailOptionsInput& input) {
  // Work on a copy and assign it only at the end, so a failure leaves values_ untouched; a locked
  // setting keeps its copied value whatever the input holds.
  EmailSmtpSettings taken = values_;
  if (IsEditable(EmailSetting::SmtpPort)) {
    const std::string_view problem = CheckPort(input.portText, taken.smtpPort);
    if (!problem.empty()) return Fail(problem, EmailOptionsField::SmtpPort);
  }
  struct Text {
    EmailSetting setting;
    const std::string& input;
    std::string& value;
  };
  const Text texts[] = {
      {EmailSetting::SmtpServer, input.smtpServer, taken.smtpServer},
      {EmailSetting::UserName, input.userName, taken.userName},
      {EmailSetting::FromName, input.fromName, taken.fromName},
      {EmailSetting::FromAddress, input.fromAddress, taken.fromAddress},
      {EmailSetting::ReplyTo, input.replyTo, taken.replyTo},
  };
  for (const Text& text : texts) {
    if (!IsEditable(text.setting)) continue;
    const std::string_view problem = CheckText(text.setting, text.input);
    // The first failing text takes the focus; the cast from its setting works because both enums
    // share their first eight values.
    if (!problem.empty()) return Fail(problem, static_cast<EmailOptionsField>(Index(text.setting)));
    text.value = text.input;
  }
  if (IsEditable(EmailSetting::UseSsl)) taken.useSsl = input.useSsl;
  if (IsEditable(EmailSetting::Password)) {
    // Mismatched passwords are caught last, after the port and the texts, and send the focus to
    // the password field.
    if (input.passwordAgain != input.password) return Fail(kPasswordsDifferText, EmailOptionsField::Password);
    taken.password = input.password;
  }
  values_ = std::move(taken);
  return {};
}

EmailOptionsCheck EmailOptionsModel::CheckTestDestination(std::string_view destination,
                                                          EmailMessage& message) const {
  const std::string_view address = Trim(destination);
  if (!IsMailAddress(address)) {
    return Fail(kTestAddressText, EmailOptionsField::TestDestination);
  }
  // Resetting the message drops whatever it held; the address serves as both the recipient's name
  // and address.
  message = EmailMessage();
  message.subject = kTestSubject;
  message.body = kTestBody;
  message.fromName = values_.fromName;
  message.fromAddress = values_.fromAddress;
  message.replyTo = values_.replyTo;
  message.recipientName = address;
  message.recipientAddress = address;
  return {};
}

SmtpServerSettings EmailOptionsModel::TestServer() const {
  EmailJob tested;
  tested.caFile = caFile_;
  // A bare job carries only the trust settings; the overload below fills in the working values and
  // the credential host.
  tested.smtpTimeoutSeconds = smtpTimeoutSeconds_;
  return TestServer(tested);
}

SmtpServerSettings EmailOptionsModel::TestServer(const EmailJob& job) const {
  EmailJob tested = job;
  tested.smtp = values_;
  // CredentialHost() compares the working values with the opening ones, so a changed server, user
  // name or password binds the log-in to the new server.
  tested.credentialHost = CredentialHost();
  return EmailServerOf(tested);
}

std::string EmailOptionsModel::CredentialHost(const EmailOptionsInput& input) const {
  const bool typed = input.smtpServer != opened_.smtpServer || input.userName != opened_.userName ||
                     input.password != opened_.password;
  // With server "a" bound when the dialog opened, typing server "b" yields "b"; changing only the
  // from name keeps "a".
  return typed ? input.smtpServer : credentialHost_;
}

std::string EmailOptionsModel::PasswordHostText(const EmailOptionsInput& input) const {
  if (input.password.empty()) return {};
  const std::string host = CredentialHost(input);
  if (host.empty()) return "The stored password belongs to no server: it is not sent.";
  if (SameSmtpHost(host, input.smtpServer)) return "The password is sent to " + host + " only.";
  return "The stored password belongs to " + host + ": it is not sent to " +
         (input.smtpServer.empty() ? std::string("another server") : input.smtpServer) + ".";
}

bool EmailOptionsModel::ApplyTo(EmailJob& job, ISettings& settings) const {
  bool changed = false;
  const auto take = [&](auto& to, const auto& opened, const auto& value) {
    // Comparing with opened_ rather than with the job is what leaves a fetched value in place when
    // the user did not touch that setting.
    if (value == opened) return;
    to = value;
    changed = true;
  };
  take(job.smtp.smtpServer, opened_.smtpServer, values_.smtpServer);
  take(job.smtp.smtpPort, opened_.smtpPort, values_.smtpPort);
  take(job.smtp.useSsl, opened_.useSsl, values_.useSsl);
  take(job.smtp.userName, opened_.userName, values_.userName);
  take(job.smtp.password, opened_.password, values_.password);
  take(job.smtp.fromName, opened_.fromName, values_.fromName);
  take(job.smtp.fromAddress, opened_.fromAddress, values_.fromAddress);
  take(job.smtp.replyTo, opened_.replyTo, values_.replyTo);
  if (values_.smtpServer != opened_.smtpServer || values_.userName != opened_.userName ||
      values_.password != opened_.password) {
    // Binds to the job's server after the takes, which may be a fetched server when the user
    // changed only the user name or password.
    job.credentialHost = job.smtp.smtpServer;
  }
  // A setting that cannot be kept is not reported.
  if (changed) (void)StoreEmailSettings(settings, job.smtp, job.credentialHost);
  return changed;
}

}  // namespace kestrune
