#include "mail/EmailSettingsFetch.h"

#include <charconv>
#include <memory>

#include "credentials/KeySettings.h"
#include "credentials/TextScrambler.h"
#include "cuelist/IDocEventPoster.h"
#include "mail/EmailWebPage.h"

namespace kestrune {

namespace {

constexpr int kPortAbove = 2;  // the web interface listens two ports above the logger

bool IsPlainHost(std::string_view host) {
  return !host.empty() && host.size() <= 253 &&
         host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
             std::string_view::npos &&
         host.front() != '-' && host.front() != '.';
}

// A whole decimal number from `min` to `max`, nothing else.
bool ParseNumber(std::string_view text, unsigned min, unsigned max, unsigned& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

// One "+x=value" line into the result; false for a bad line.
bool ParseLine(std::string_view line, const TextScrambler& scrambler, EmailSettingsFetchResult& result) {
  if (line.size() < 3 || (line[0] != '+' && line[0] != '-') || line[2] != '=') return false;
  const std::string_view value = line.substr(3);
  EmailSmtpSettings& values = result.values;
  EmailSetting setting;
  switch (line[1]) {
    case 's':
      setting = EmailSetting::SmtpServer;
      values.smtpServer = value;
      break;
    case 't': {
      setting = EmailSetting::SmtpPort;
      unsigned port = 0;
      if (!ParseNumber(value, 1, 65535, port)) return false;
      values.smtpPort = static_cast<uint16_t>(port);
      break;
    }
    case 'l':
      setting = EmailSetting::UseSsl;
      values.useSsl = !value.empty() && value[0] == '1';
      break;
    case 'u':
      setting = EmailSetting::UserName;
      values.userName = value;
      break;
    case 'p':
      setting = EmailSetting::Password;
      // A password that does not unscramble counts as none; the lines after it still count.
      if (!scrambler.Unscramble(value, values.password)) values.password.clear();
      break;
    case 'n':
      setting = EmailSetting::FromName;
      values.fromName = value;
      break;
    case 'f':
      setting = EmailSetting::FromAddress;
      values.fromAddress = value;
      break;
    case 'r':
      setting = EmailSetting::ReplyTo;
      values.replyTo = value;
      break;
    default:
      return false;
  }
  result.present[Index(setting)] = true;
  result.editable[Index(setting)] = line[0] == '+';
  return true;
}

}  // namespace

bool EmailSettingsTarget(std::string_view serverAddress, std::string& target) {
  target.clear();
  const size_t colon = serverAddress.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view host = serverAddress.substr(0, colon);
  // The port is read as the logger connection reads it: the digits after the colon.
  std::string_view digits = serverAddress.substr(colon + 1);
  digits = digits.substr(0, digits.find_first_not_of("0123456789"));
  unsigned port = 0;
  if (!IsPlainHost(host) || !ParseNumber(digits, 1, 65535 - kPortAbove, port)) return false;
  target = std::string(host) + ":" + std::to_string(port + kPortAbove);
  return true;
}

std::string EmailSettingsPath(std::string_view user, std::string_view password) {
  return "/getemail?user=" + UrlEscape(user) + "&pass=" + UrlEscape(password);
}

void EmailSettingsFetchResult::ApplyTo(EmailJob& job) const {
  job.fetchResult = fetchResult;
  EmailSmtpSettings& smtp = job.smtp;
  const auto take = [&](EmailSetting setting, auto& to, const auto& from) {
    if (!present[Index(setting)]) return;
    to = from;
    job.editable[Index(setting)] = editable[Index(setting)];
  };
  const bool login = present[Index(EmailSetting::UserName)] || present[Index(EmailSetting::Password)];
  take(EmailSetting::SmtpServer, smtp.smtpServer, values.smtpServer);
  // A page that names another server gets only the log-in it supplies itself: the one held
  // here stays with its own server, and what the page leaves out of its log-in is empty.
  if (login && !SameSmtpHost(smtp.smtpServer, job.credentialHost)) {
    smtp.userName.clear();
    smtp.password.clear();
    job.credentialHost = smtp.smtpServer;
  }
  take(EmailSetting::SmtpPort, smtp.smtpPort, values.smtpPort);
  take(EmailSetting::UseSsl, smtp.useSsl, values.useSsl);
  take(EmailSetting::UserName, smtp.userName, values.userName);
  take(EmailSetting::Password, smtp.password, values.password);
  take(EmailSetting::FromName, smtp.fromName, values.fromName);
  take(EmailSetting::FromAddress, smtp.fromAddress, values.fromAddress);
  take(EmailSetting::ReplyTo, smtp.replyTo, values.replyTo);
}

EmailSettingsFetchResult ParseEmailSettings(std::string_view page, std::string_view keyText) {
  TextScrambler scrambler;
  scrambler.SetKeyText(keyText);
  EmailSettingsFetchResult result;
  result.fetchResult = true;
  while (!page.empty()) {
    const size_t end = page.find('\n');
    const std::string_view line = page.substr(0, end);
    page = end == std::string_view::npos ? std::string_view() : page.substr(end + 1);
    if (line.empty()) break;  // the end of the body
    if (!ParseLine(line, scrambler, result)) {
      result.fetchResult = false;
      break;
    }
  }
  return result;
}

EmailSettingsFetch::EmailSettingsFetch() = default;

EmailSettingsFetch::~EmailSettingsFetch() { Stop(); }

intptr_t EmailSettingsFetch::Start(EmailJob& job, const std::string& server, const std::string& user,
                                   const std::string& password, IDocEventPoster* poster) {
  Stop();
  job.ResetFlags();
  job.server = server;
  job.user = user;
  job.password = password;
  std::string target;
  if (!EmailSettingsTarget(server, target)) return 0;
  // The request is the fetch's own: an Abort reaches the one that waits.
  auto request = std::make_shared<WebPageRequest>();
  // The key text is a setting: read here, on the thread that owns the settings.
  return worker_.Start(
      "EmailSettings",
      [this, request, poster, target = std::move(target), path = EmailSettingsPath(user, password),
       keyText = KeyText(KeyTextId::EmailServiceKey)](intptr_t serial) {
        try {
          std::string page;
          EmailSettingsFetchResult result;
          if (request->Get(target, path, page)) result = ParseEmailSettings(page, keyText);
          const bool kept = worker_.Keep(serial, [&](EmailSettingsFetchResult& out, bool aborted) {
            if (aborted) return false;
            out = std::move(result);
            return true;
          });
          if (kept && poster != nullptr) poster->PostDocEvent(kDocEventEmailSettings, serial);
        } catch (...) {
          // Out of memory while reading a page: the fetch found nothing, and no event follows.
        }
      },
      [request] { request->Abort(); });
}

bool EmailSettingsFetch::Apply(intptr_t serial, EmailJob& job) {
  EmailSettingsFetchResult result;
  if (!worker_.Take(serial, result)) return false;
  result.ApplyTo(job);
  return true;
}

void EmailSettingsFetch::Abort() { worker_.Abort(); }

void EmailSettingsFetch::Stop() { worker_.Stop(); }

void EmailSettingsFetch::Wait() { (void)worker_.Wait(); }

}  // namespace kestrune
