#include "mail/SmtpMailer.h"

#include <curl/curl.h>

#include <ctime>
#include <memory>
#include <string_view>

#include "mail/CurlTransfer_p.h"
#include "mail/EmailJob.h"

namespace kestrune {

namespace {

constexpr long kConnectTimeoutS = 30;
// libcurl's own wait for an answer, only a backstop behind the stall limit: it would first say
// QUIT and wait once more.
constexpr long kResponseBackstopS = 60;
constexpr size_t kMaxHostName = 253;
// Encoded words carry at most 75 characters; 45 bytes make 60 base64 characters.
constexpr size_t kEncodedWordBytes = 45;
// Plain header text longer than this is encoded and folded to stay within the line limit.
constexpr size_t kMaxPlainHeaderText = 900;

struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using EasyHandle = std::unique_ptr<CURL, CurlDeleter>;
using StringList = std::unique_ptr<curl_slist, CurlDeleter>;
using Mime = std::unique_ptr<curl_mime, CurlDeleter>;

bool Append(StringList& list, const std::string& text) {
  curl_slist* grown = curl_slist_append(list.get(), text.c_str());
  if (grown == nullptr) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

bool IsAsciiText(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[group >> (18 - 6 * k) & 63] : '=';
  }
  return out;
}

// UTF-8 encoded words, each on a line of its own after the first. Never splits a UTF-8
// character.
std::string EncodedWords(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    size_t take = std::min(kEncodedWordBytes, text.size());
    while (take < text.size() && take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
    if (take == 0) take = std::min(kEncodedWordBytes, text.size());
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(text.substr(0, take)) + "?=";
    text.remove_prefix(take);
  }
  return out;
}

// Header text as it may stand in a header: as it is when plain short ASCII, otherwise encoded
// words folded onto lines of their own, so no line comes near the limit of 998 characters.
std::string HeaderText(std::string_view text) {
  if (IsAsciiText(text) && text.size() <= kMaxPlainHeaderText) return std::string(text);
  return EncodedWords(text);
}

// "Name <address>", the name quoted or encoded as it needs; "<address>" without a name. The
// address is a checked one (IsMailAddress), so it fits on the name's last line.
std::string Mailbox(std::string_view name, std::string_view address) {
  const std::string angle = "<" + std::string(address) + ">";
  if (name.empty()) return angle;
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  if (!IsAsciiText(name) || quoted.size() > kMaxPlainHeaderText) return EncodedWords(name) + " " + angle;
  return quoted + " " + angle;
}

// The local time as a message date: "Wed, 14 Mar 2012 15:09:26 +0100".
std::string MessageDate() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
  return text;
}

bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostName) return false;
  if (host.front() == '[' && host.back() == ']' && host.size() > 2) {
    return host.substr(1, host.size() - 2).find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
  }
  return host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
             std::string_view::npos &&
         host.front() != '-' && host.front() != '.';
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string SmtpStallText(uint32_t seconds) {
  return "No answer from the SMTP server for " + std::to_string(seconds) + " seconds.";
}

SmtpMailer::SmtpMailer() : transfer_(std::make_unique<CurlTransfer>()) {
  transfer_->SetUploadPercent(&progress_.sendPercent_);
}

SmtpMailer::~SmtpMailer() = default;

void SmtpMailer::Abort() { transfer_->Abort(); }

bool SmtpMailer::Aborted() const { return aborted_; }

Result<> SmtpMailer::SendEmail(const SmtpServerSettings& server, const EmailMessage& message) {
  aborted_ = false;
  progress_.sendPercent_.store(0);
  for (const std::string* text : {&message.subject, &message.fromName, &message.fromAddress, &message.replyTo,
                                  &message.recipientName, &message.recipientAddress, &server.host,
                                  &server.userName}) {
    if (HasLineBreak(*text)) {
      return Failure{std::string(kLineBreakErrorText)};
    }
  }
  // Empty sender and reply-to are left out; the recipient is always needed.
  for (const std::string* address : {&message.fromAddress, &message.replyTo, &message.recipientAddress}) {
    if ((!address->empty() || address == &message.recipientAddress) && !IsMailAddress(*address)) {
      return Failure{std::string(kAddressErrorText)};
    }
  }
  if (!IsHostName(server.host)) {
    return Failure{server.host.empty() ? "No SMTP server is set in the email options."
                                       : "The SMTP server address is not a host name: " + server.host};
  }

  // Everything the handle points to is declared before it, so the handle goes first.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  StringList recipients;
  StringList headers;
  Mime mime;
  EasyHandle easy(curl_easy_init());
  if (easy) mime.reset(curl_mime_init(easy.get()));
  if (!easy || !mime) {
    return Failure{curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
  }
  CURL* const e = easy.get();
  const bool implicitTls = server.useSsl && server.implicitTls;
  const std::string url =
      std::string(implicitTls ? "smtps://" : "smtp://") + server.host + ":" + std::to_string(server.port);

  bool built = Append(recipients, "<" + message.recipientAddress + ">");
  const std::string date = MessageDate();
  if (!date.empty()) built &= Append(headers, "Date: " + date);
  built &= Append(headers, "From: " + Mailbox(message.fromName, message.fromAddress));
  built &= Append(headers, "To: " + Mailbox(message.recipientName, message.recipientAddress));
  if (!message.replyTo.empty()) built &= Append(headers, "Reply-To: " + Mailbox({}, message.replyTo));
  built &= Append(headers, "Subject: " + HeaderText(message.subject));

  curl_mimepart* text = curl_mime_addpart(mime.get());
  built &= text != nullptr && curl_mime_data(text, message.body.data(), message.body.size()) == CURLE_OK &&
           curl_mime_type(text, "text/plain; charset=UTF-8") == CURLE_OK &&
           curl_mime_encoder(text, "quoted-printable") == CURLE_OK;
  if (!message.attachmentPath.empty()) {
    curl_mimepart* file = curl_mime_addpart(mime.get());
    // A file that cannot be read yet is reported by the send itself, with libcurl's text.
    built &= file != nullptr;
    if (file != nullptr) {
      (void)curl_mime_filedata(file, message.attachmentPath.c_str());
      built &= curl_mime_type(file, EndsWith(message.attachmentPath, ".mp3") ? "audio/mpeg"
                                                                              : "application/octet-stream") ==
                   CURLE_OK &&
               curl_mime_encoder(file, "base64") == CURLE_OK;
    }
  }
  if (!built) {
    return Failure{curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
  }

  (void)curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  (void)curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  (void)curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  (void)curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  (void)curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  (void)curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(server.stallLimitSeconds) + kResponseBackstopS);
  transfer_->SetStallLimit(server.stallLimitSeconds);
  (void)curl_easy_setopt(e, CURLOPT_USE_SSL, server.useSsl && !implicitTls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
  (void)curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  (void)curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string systemStore;
  if (!server.caFile.empty()) {
    // The extra file joins the system's store: the bundle gives way to the file, and the
    // store's folder of certificates stays.
    char* capath = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_CAPATH, &capath) == CURLE_OK && capath != nullptr) systemStore = capath;
    if (systemStore.empty()) systemStore = "/etc/ssl/certs";
    (void)curl_easy_setopt(e, CURLOPT_CAINFO, server.caFile.c_str());
    (void)curl_easy_setopt(e, CURLOPT_CAPATH, systemStore.c_str());
  }
  if (!server.userName.empty()) {
    (void)curl_easy_setopt(e, CURLOPT_USERNAME, server.userName.c_str());
    (void)curl_easy_setopt(e, CURLOPT_PASSWORD, server.password.c_str());
  }
  const std::string from = "<" + message.fromAddress + ">";
  (void)curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.c_str());
  (void)curl_easy_setopt(e, CURLOPT_MAIL_RCPT, recipients.get());
  (void)curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  (void)curl_easy_setopt(e, CURLOPT_MIMEPOST, mime.get());

  const CURLcode result = transfer_->Perform(e);
  if (result == CURLE_OK) {
    progress_.sendPercent_.store(100);
    return {};
  }
  aborted_ = transfer_->Aborted();
  if (!aborted_ && transfer_->StalledOut()) {
    return Failure{SmtpStallText(server.stallLimitSeconds)};
  }
  const std::string_view reason = curl_easy_strerror(result);
  std::string said = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(reason);
  if (errorBuffer[0] != '\0' && said.rfind(reason, 0) != 0) said = std::string(reason) + ": " + said;
  // The server's refusal code tells a wrong password from a full mailbox.
  long reply = 0;
  if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK && reply >= 400) {
    said += " (server reply " + std::to_string(reply) + ")";
  }
  return Failure{std::move(said)};
}

}  // namespace kestrune
