/*
 * Fetches a page over HTTP with a libcurl easy handle run by CurlTransfer and streams its body
 * through WebPageLineReader into newline-joined text. WriteBody links the two: once the reader has
 * ended it returns 0, and libcurl stops with CURLE_WRITE_ERROR, which Get treats as a normal end.
 */
#include "mail/EmailWebPage.h"

#include <curl/curl.h>

#include "mail/CurlTransfer_p.h"

namespace kestrune {

namespace {

constexpr long kConnectTimeoutS = 10;
constexpr long kRequestTimeoutS = 30;

bool IsAsciiAlphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// libcurl hands size*count bytes per call.
size_t WriteBody(char* data, size_t size, size_t count, void* reader) {
  const size_t bytes = size * count;
  // Taking fewer bytes than offered ends the transfer; the body has ended for us then.
  return static_cast<WebPageLineReader*>(reader)->Feed(std::string_view(data, bytes)) ? bytes : 0;
}

// One deleter with two overloads serves both the handle and the header list.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string UrlEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Three output bytes per input byte is the worst case.
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsAsciiAlphanumeric(byte)) {
      out += c;
    } else {
      out += '%';
      // A space (0x20) becomes "%20": high nibble 2, low nibble 0.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

void WebPageLineReader::EndLine() {
  // An empty line, including a CRLF whose CR was dropped, ends the body.
  if (line_.empty()) {
    ended_ = true;
    return;
  }
  // The +1 counts the '\n'; a line that would pass the cap is dropped and reading stops, keeping
  // earlier lines.
  if (text_.size() + line_.size() + 1 > kMaxTextBytes) {
    ended_ = true;
    return;
  }
  text_ += line_;
  text_ += '\n';
  line_.clear();
}

bool WebPageLineReader::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (ended_) break;
    if (c == '\n') {
      EndLine();
    } else if (c != '\r') {
      line_ += c;
      // At 8192 characters the line is closed and the following characters start a new one.
      if (line_.size() == kMaxLineChars) EndLine();
    }
  }
  return !ended_;
}

void WebPageLineReader::Finish() {
  if (!ended_ && !line_.empty()) EndLine();
  ended_ = true;
}

WebPageRequest::WebPageRequest() : transfer_(std::make_unique<CurlTransfer>()) {}

WebPageRequest::~WebPageRequest() = default;

void WebPageRequest::Abort() { transfer_->Abort(); }

bool WebPageRequest::Get(const std::string& target, const std::string& path, std::string& out) {
  out.clear();
  WebPageLineReader reader;
  // Both are freed on every return path, including the early false.
  std::unique_ptr<curl_slist, EasyDeleter> headers(curl_slist_append(nullptr, "Accept: *.*"));
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy || !headers) return false;
  CURL* const e = easy.get();
  const std::string url = "http://" + target + path;
  (void)curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  (void)curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
  (void)curl_easy_setopt(e, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
  (void)curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  (void)curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  (void)curl_easy_setopt(e, CURLOPT_TIMEOUT, kRequestTimeoutS);
  (void)curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  (void)curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
  (void)curl_easy_setopt(e, CURLOPT_WRITEDATA, &reader);
  const CURLcode result = transfer_->Perform(e);
  long status = 0;
  (void)curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  // A write error counts as success only when the reader ended the body itself.
  const bool ended = result == CURLE_OK || (result == CURLE_WRITE_ERROR && reader.Ended());
  // Without a response the status stays 0 and fails here.
  if (!ended || status < 200 || status > 299) return false;
  // Called only after the checks pass, so a last line without LF is kept.
  reader.Finish();
  out = reader.Text();
  return true;
}

bool GetWebPage(const std::string& target, const std::string& path, std::string& out) {
  WebPageRequest request;
  return request.Get(target, path, out);
}

}  // namespace kestrune
