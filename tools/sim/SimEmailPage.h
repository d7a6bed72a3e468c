// The email-settings page of the logger's web interface: a plain HTTP GET of
// /getemail?user=U&pass=P answered with the settings lines, the password scrambled with the
// email-service key word, once user and password check out.
// Failures: Start returns a reason when the file cannot be read or the address not
// listened on; a bad request gets an HTTP error status and an empty body. A client that sends
// nothing is dropped after a few seconds.
// Threads: Start and Stop on the main thread; the page's own thread accepts, and each
// connection is answered on a thread of its own (at most kMaxConnections at once, further
// ones are closed at once), so a slow client holds up nobody else.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Result.h"
#include "protocol/DataTransport.h"
#include "tools/sim/SimOptions.h"
#include "tools/sim/SimUsers.h"

namespace kestrune {

class SimEmailPage {
 public:
  explicit SimEmailPage(const SimUsers& users) : users_(users) {}
  ~SimEmailPage() { Stop(); }
  SimEmailPage(const SimEmailPage&) = delete;
  SimEmailPage& operator=(const SimEmailPage&) = delete;

  Result<> Start(const std::string& settingsFile, const SimEndpoint& endpoint);
  uint16_t Port() const { return port_; }
  void Stop();

  // The body for a request target such as "/getemail?user=a&pass=b"; false (and the HTTP
  // status to answer) when the target is not the page or the credentials are wrong.
  [[nodiscard]] bool Answer(const std::string& target, std::string& body, int& status) const;

  // Reads the settings lines: '#' lines and empty lines are dropped, a "p" line's value is
  // scrambled with the email-service key word, every other line is kept as it stands.
  static Result<> LoadLines(const std::string& path, std::vector<std::string>& lines);
  // Undoes %xx escapes; false on a broken escape.
  [[nodiscard]] static bool UrlDecode(const std::string& text, std::string& out);

 private:
  struct Connection {
    std::shared_ptr<DataTransport> transport;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void Serve();
  void Handle(DataTransport& connection);
  // Joins the threads of answered connections; under connectionsMutex_.
  void ReapFinished();

  static constexpr size_t kMaxConnections = 32;

  const SimUsers& users_;
  std::vector<std::string> lines_;
  std::unique_ptr<DataTransportAcceptor> acceptor_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex connectionsMutex_;
  std::list<Connection> connections_;
};

}  // namespace kestrune
