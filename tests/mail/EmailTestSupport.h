// Shared by the email tests: a poster that records document events and lets a test wait for
// one, an SMTP server (aiosmtpd, run with /usr/bin/python3) on loopback with a certificate made
// by openssl, and TCP ports that refuse connections or take them and never answer.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cuelist/IDocEventPoster.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

using namespace kestrune;

namespace emailtest {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WriteText;

// Bytes of every value, CR and LF among them, and lines that begin with a dot.
inline std::string BinaryPattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xFF);
  for (size_t i = 0; i + 3 < size; i += 1000) bytes.replace(i, 3, "\r\n.");
  return bytes;
}

// Records the document events the workers post.
class RecordingPoster : public IDocEventPoster {
 public:
  using Event = std::pair<int, intptr_t>;

  void PostDocEvent(int code, intptr_t argument) override {
    std::lock_guard<std::mutex> hold(lock_);
    events_.emplace_back(code, argument);
    posted_.notify_all();
  }

  // Waits until an event with `code` has been posted (the limit only keeps a broken test from
  // hanging); its argument, or -1 when none came.
  intptr_t WaitFor(int code, std::chrono::seconds limit = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> hold(lock_);
    intptr_t argument = -1;
    posted_.wait_for(hold, limit, [&] {
      for (const Event& event : events_) {
        if (event.first == code) {
          argument = event.second;
          return true;
        }
      }
      return false;
    });
    return argument;
  }

  std::vector<int> Codes() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<int> codes;
    for (const Event& event : events_) codes.push_back(event.first);
    return codes;
  }

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::vector<Event> events_;
};

// A loopback port that is bound but not listening: a connection to it is refused at once.
class RefusingPort {
 public:
  RefusingPort() { port_ = Bind(fd_, false); }
  ~RefusingPort() { ::close(fd_); }
  uint16_t Port() const { return port_; }

 protected:
  static uint16_t Bind(int& fd, bool listen) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listen && ::listen(fd, 8) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot bind a loopback port";
      return 0;
    }
    return ntohs(address.sin_port);
  }
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A loopback port that takes connections (the kernel completes them) but never says a word.
class SilentPort : public RefusingPort {
 public:
  SilentPort() {
    ::close(fd_);
    port_ = Bind(fd_, true);
  }
};

// Runs openssl; false when it failed.
inline bool RunOpenssl(const std::string& arguments, const std::string& log) {
  const std::string command = "openssl " + arguments + " >" + log + " 2>&1";
  return std::system(command.c_str()) == 0;
}

// A self-signed certificate for localhost and 127.0.0.1 with its key, made in `dir`.
struct TestCertificate {
  std::string cert;
  std::string key;

  static TestCertificate Make(const std::string& dir, const std::string& name) {
    TestCertificate made{dir + "/" + name + ".pem", dir + "/" + name + "-key.pem"};
    const bool ok = RunOpenssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                               "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                                   made.key + " -out " + made.cert,
                               dir + "/" + name + "-openssl.log");
    EXPECT_TRUE(ok) << ReadText(dir + "/" + name + "-openssl.log");
    return made;
  }
};

// The SMTP server of tests/mail/smtp_test_server.py as a child process.
class SmtpTestServer {
 public:
  // `options`: the script's options besides --out (see the script).
  SmtpTestServer(const std::string& outDir, const std::vector<std::string>& options)
      : outDir_(outDir), child_(Command(outDir, options)) {
    // The script prints its port once it accepts connections.
    const std::optional<std::string> line = child_.WaitForLine("port ", std::chrono::seconds(30));
    if (line) port_ = static_cast<uint16_t>(std::stoul(line->substr(line->find("port ") + 5)));
    if (port_ == 0) ADD_FAILURE() << "the SMTP test server did not start:\n" << child_.Output();
  }
  ~SmtpTestServer() {
    child_.Stop();
    if (testing::Test::HasFailure()) std::fprintf(stderr, "--- SMTP server ---\n%s", child_.Output().c_str());
  }
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  uint16_t Port() const { return port_; }
  // The first line the script printed that holds `text` (see the script's --silent-at).
  std::optional<std::string> WaitForLine(const std::string& text) { return child_.WaitForLine(text); }
  std::string Output() const { return child_.Output(); }
  // The folder of the n-th message received (1, 2, ...).
  std::string Message(int n) const { return outDir_ + "/" + std::to_string(n); }
  bool Received(int n) const { return fs::exists(Message(n) + "/message.eml"); }

 private:
  static std::vector<std::string> Command(const std::string& outDir, const std::vector<std::string>& options) {
    fs::create_directories(outDir);
    std::vector<std::string> argv = {"/usr/bin/python3", KESTRUNE_SOURCE_DIR "/tests/mail/smtp_test_server.py",
                                     "--out", outDir};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }

  std::string outDir_;
  testsupport::ChildProcess child_;
  uint16_t port_ = 0;
};

}  // namespace emailtest
