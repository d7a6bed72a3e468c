// The HTTP GET of the logger's email-settings page, with libcurl, and the reading of its body
// line by line: lines end at LF, CR characters are dropped, a line holds at most 8192
// characters (a longer one goes on as the next line), and the body ends at the first empty
// line or at the end of the connection. The output is the lines read, each followed by "\n".
//
// Time-outs: the connection must stand within 10 s and the whole request end within 30 s.
// Redirects are not followed. Only IPv4 is asked for, as for the logger connection itself.
// The request (and so the password in it) goes over plain HTTP: that is what the page speaks.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrune {

class CurlTransfer;

// ASCII letters and digits as they are; every other byte as "%" and two lower-case hex digits.
std::string UrlEscape(std::string_view text);

// Collects body lines from the bytes of a page as they arrive.
class WebPageLineReader {
 public:
  static constexpr size_t kMaxLineChars = 8192;
  // A settings page is a few hundred bytes; reading stops here whatever a server sends.
  static constexpr size_t kMaxTextBytes = 1 << 20;

  // Takes more bytes; false once the body has ended (the rest is not read).
  bool Feed(std::string_view bytes);
  // The connection has ended: a last line without LF counts.
  void Finish();
  bool Ended() const { return ended_; }
  const std::string& Text() const { return text_; }

 private:
  void EndLine();

  std::string text_;
  std::string line_;
  bool ended_ = false;
};

class WebPageRequest {
 public:
  WebPageRequest();
  ~WebPageRequest();
  WebPageRequest(const WebPageRequest&) = delete;
  WebPageRequest& operator=(const WebPageRequest&) = delete;

  // Fetches http://TARGET/PATH (target "host" or "host:port", port 80 by default; path from
  // its "/" on) and puts the body lines into `out`. False when no connection could be made,
  // the request timed out or was aborted, or the server answered with a status other than
  // 2xx. Blocks the calling thread. One request per object.
  [[nodiscard]] bool Get(const std::string& target, const std::string& path, std::string& out);
  // Ends a request in flight at once (or the next one before it connects). Any thread.
  void Abort();

 private:
  std::unique_ptr<CurlTransfer> transfer_;
};

// One request without a way to abort it.
[[nodiscard]] bool GetWebPage(const std::string& target, const std::string& path, std::string& out);

}  // namespace kestrune
