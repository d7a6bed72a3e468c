/*
 * Serves the email-settings lines over a minimal HTTP/1.0 exchange. Start loads the lines once
 * into lines_, listens, and runs Serve on thread_. Serve accepts, reaps finished connections and
 * gives each new one a thread that runs Handle, which reads the request head, calls Answer for a
 * GET and sends one response before the connection is closed. Stop sets stopping_ before closing
 * the acceptor so that Serve returns, then closes and joins every open connection; connections_ is
 * shared by Serve and Stop under connectionsMutex_.
 */
#include "tools/sim/SimEmailPage.h"

#include <algorithm>
#include <sstream>

#include "credentials/KeySettings.h"
#include "credentials/TextScrambler.h"
#include "foundation/TickCount.h"
#include "protocol/DataTransportTCP.h"
#include "protocol/InetAddress.h"
#include "tools/sim/SimInputFile.h"
#include "tools/sim/SimLog.h"
#include "tools/sim/SimServer.h"

namespace kestrune {

namespace {

constexpr size_t kMaxRequestBytes = 8192;
constexpr uint32_t kRequestTimeMs = 3000;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the statuses set in this file reach here, so the default serves 405 alone.
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Method Not Allowed";
  }
}

// The path and the names of the query's parameters, never their values (a password among them).
std::string LoggedTarget(const std::string& target) {
  // Example: /getemail?user=a&pass=b is logged as /getemail (user, pass).
  const size_t question = target.find('?');
  std::string logged = target.substr(0, question);
  if (question == std::string::npos) return logged;
  const std::string query = target.substr(question + 1);
  logged += " (";
  // at <= size lets a trailing piece after the last & (or an empty query) still be visited, as an
  // empty name.
  for (size_t at = 0; at <= query.size();) {
    const size_t amp = std::min(query.find('&', at), query.size());
    const std::string pair = query.substr(at, amp - at);
    logged += (at == 0 ? "" : ", ") + pair.substr(0, pair.find('='));
    at = amp + 1;
  }
  return logged + ")";
}

}  // namespace

// A + is kept as it stands, not turned into a space; a%2Fb decodes to a/b.
bool SimEmailPage::UrlDecode(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A % needs two more characters, so a text ending in %4 fails.
    if (i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

Result<> SimEmailPage::LoadLines(const std::string& path, std::vector<std::string>& lines) {
  std::string text;
  if (Result<> read = ReadRegularFile(path, kSimTextFileLimit, text); !read) {
    return Failure{"cannot open the email settings file " + path + ": " + read.Reason()};
  }
  std::istringstream in(text);
  TextScrambler scrambler;
  scrambler.SetKeyText(KeyText(KeyTextId::EmailServiceKey));
  std::string line;
  while (std::getline(in, line)) {
    // The CR of a CRLF line end is stripped before the checks, so such files read the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only what follows p= is scrambled; the three leading characters are kept as they stand.
    if (line.size() >= 3 && (line[0] == '+' || line[0] == '-') && line[1] == 'p' && line[2] == '=') {
      line = line.substr(0, 3) + scrambler.Scramble(line.substr(3));
    }
    // Lines are appended to whatever lines already holds.
    lines.push_back(line);
  }
  return {};
}

Result<> SimEmailPage::Start(const std::string& settingsFile, const SimEndpoint& endpoint) {
  // The file is read before listening, so a bad file fails Start without opening a port.
  if (Result<> loaded = LoadLines(settingsFile, lines_); !loaded) return loaded;
  InetAddress address;
  if (Result<> resolved = ResolveListenAddress(endpoint, address); !resolved) return resolved;
  acceptor_ = DataTransportFactoryTCP::Instance().NewAcceptor();
  if (!acceptor_->Listen(endpoint.port, &address)) {
    return Failure{"cannot listen for the email-settings page on " + endpoint.host + ":" +
                   std::to_string(endpoint.port)};
  }
  // The port actually bound, which Port() reports.
  port_ = acceptor_->GetLocalPort();
  // The thread starts last, after acceptor_ and lines_ are set, since Serve and Handle use both
  // without a lock.
  thread_ = std::thread([this] { Serve(); });
  return {};
}

void SimEmailPage::Stop() {
  // Set before the acceptor is closed, so that Serve, once Accept returns, ends instead of
  // retrying.
  stopping_ = true;
  if (acceptor_) acceptor_->Close();
  if (thread_.joinable()) thread_.join();
  // Connection threads never take connectionsMutex_, so joining them while holding it cannot
  // deadlock.
  std::lock_guard lock(connectionsMutex_);
  // Every transport is closed before any join, so a handler still reading its request meets a
  // closed connection.
  for (Connection& c : connections_) c.transport->Close();
  for (Connection& c : connections_)
    if (c.thread.joinable()) c.thread.join();
  connections_.clear();
}

void SimEmailPage::ReapFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    // done is set only after the handler closed its transport, so this join returns promptly.
    if (it->done.load()) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void SimEmailPage::Serve() {
  for (;;) {
    // stopping_ is checked before the result, so any return after Stop ends the loop, whatever
    // Accept gave.
    std::unique_ptr<DataTransport> accepted = acceptor_->Accept(nullptr);
    if (stopping_) return;
    if (!accepted) {
      SleepMs(100);  // a connection that went away while queued, or out of descriptors
      continue;
    }
    std::lock_guard lock(connectionsMutex_);
    // Reaping first frees the slots of answered connections before the limit is checked.
    ReapFinished();
    if (connections_.size() >= kMaxConnections) {
      SimLog("email page: %zu requests in progress; a connection is closed unanswered", connections_.size());
      accepted->Close();
      continue;
    }
    // connections_ is a std::list, so the reference c captured by the thread stays valid while
    // other entries are erased.
    Connection& c = connections_.emplace_back();
    c.transport = std::shared_ptr<DataTransport>(std::move(accepted));
    c.thread = std::thread([this, &c] {
      Handle(*c.transport);
      c.transport->Close();
      c.done.store(true);
    });
  }
}

void SimEmailPage::Handle(DataTransport& connection) {
  // The request line, then headers up to an empty line; all of it within a bounded time.
  std::string request;
  // One deadline for the whole head: each wait gets only what is left of kRequestTimeMs, so a
  // client trickling bytes is still cut off after 3 s.
  const uint32_t start = GetTickCountMs();
  while (request.size() < kMaxRequestBytes && request.find("\n\r\n") == std::string::npos &&
         request.find("\n\n") == std::string::npos) {
    const uint32_t spent = TicksSinceMs(start);
    if (spent >= kRequestTimeMs || connection.WaitReadable(kRequestTimeMs - spent) <= 0) break;
    char byte = 0;
    // One byte per Receive, so reading stops right at the blank line.
    if (connection.Receive(&byte, 1) != 1) break;
    request += byte;
  }
  // Whatever arrived is parsed even when the head was cut short; the request line ends at the
  // first CR or LF.
  const size_t lineEnd = request.find_first_of("\r\n");
  const std::string line = request.substr(0, lineEnd);
  int status = 400;
  std::string body;
  std::string target;
  // Example: GET /getemail?user=a&pass=b HTTP/1.1 gives the target /getemail?user=a&pass=b; a
  // non-GET line with a space gets 405, anything else 400.
  if (line.compare(0, 4, "GET ") == 0) {
    const size_t space = line.find(' ', 4);
    target = line.substr(4, space == std::string::npos ? std::string::npos : space - 4);
    if (Answer(target, body, status)) status = 200;
  } else if (!line.empty() && line.find(' ') != std::string::npos) {
    status = 405;
  }
  SimLog("email page: %s -> %d", LoggedTarget(target).c_str(), status);
  // The send result is ignored, as the connection is closed next either way.
  const std::string response = "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) +
                               "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
  (void)connection.Send(response.data(), static_cast<int32_t>(response.size()));
}

bool SimEmailPage::Answer(const std::string& target, std::string& body, int& status) const {
  const std::string path = "/getemail?";
  // The ? is part of the prefix, so /getemail alone gets 404.
  if (target.compare(0, path.size(), path) != 0) {
    status = 404;
    return false;
  }
  std::string user, password;
  bool haveUser = false, havePassword = false;
  const std::string query = target.substr(path.size());
  size_t at = 0;
  while (at <= query.size()) {
    const size_t amp = std::min(query.find('&', at), query.size());
    const std::string pair = query.substr(at, amp - at);
    const size_t eq = pair.find('=');
    // Pairs without = are skipped, as are unknown keys; a repeated user or pass keeps its last
    // value.
    if (eq != std::string::npos) {
      const std::string key = pair.substr(0, eq);
      std::string value;
      // A broken escape in any value, even of an unknown key, makes the whole request a 400.
      if (!UrlDecode(pair.substr(eq + 1), value)) {
        status = 400;
        return false;
      }
      if (key == "user") {
        user = value;
        haveUser = true;
      } else if (key == "pass") {
        password = value;
        havePassword = true;
      }
    }
    at = amp + 1;
  }
  // Presence is what counts: user=&pass= passes this check with empty strings.
  if (!haveUser || !havePassword) {
    status = 400;
    return false;
  }
  // A null from CheckPassword means the user and password did not match; no body goes out.
  if (users_.CheckPassword(user, password) == nullptr) {
    status = 403;
    return false;
  }
  body.clear();
  // Body lines end with CRLF, whatever the file used.
  for (const std::string& line : lines_) body += line + "\r\n";
  return true;
}

}  // namespace kestrune
