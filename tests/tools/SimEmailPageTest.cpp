// The simulator's email-settings page over real HTTP on loopback: the settings lines for the
// right credentials with the password scrambled by the service key word, and refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SimTestSupport.h"
#include "credentials/KeySettings.h"
#include "credentials/LoginDigest.h"
#include "credentials/TextScrambler.h"

using namespace kestrune;

namespace fs = std::filesystem;
using namespace simtest;

namespace {

// The whole response to one request, read until the server closes (bounded).
std::string HttpGet(uint16_t port, const std::string& request) {
  auto connector = DataTransportFactoryTCP::Instance().NewConnector();
  // These markers never begin with "HTTP/1.0", so a connection or send failure shows up as a
  // failed status check along with its reason.
  if (!connector->ConnectTo(("127.0.0.1:" + std::to_string(port)).c_str(), 80)) return "(no connection)";
  if (connector->Send(request.data(), int32_t(request.size())) != int32_t(request.size())) return "(not sent)";
  std::string response;
  char byte = 0;
  while (connector->WaitReadable(5000) > 0 && connector->Receive(&byte, 1) == 1) response += byte;
  return response;
}

std::string Body(const std::string& response) {
  const size_t at = response.find("\r\n\r\n");
  // With no blank line ending the headers, the body counts as empty, which the refusal cases also
  // accept.
  return at == std::string::npos ? std::string() : response.substr(at + 4);
}

class SimEmailPageTest : public testing::Test {
 protected:
  void SetUp() override {
    // A per-process folder keeps concurrent runs of this test from sharing files.
    dir_ = std::string(KESTRUNE_BINARY_DIR) + "/testfiles/sim-email-" + std::to_string(getpid());
    fs::create_directories(dir_);
    // The second user name holds a space and an ampersand; the third request reaches it
    // percent-encoded as a%20b%26c.
    WriteText(dir_ + "/users.txt", "alice:secret\na b&c:pw\n");
    // The comment line and blank line are left out of the page, and each kept line ends in CRLF,
    // as the expected body below shows.
    WriteText(dir_ + "/email.txt",
              "# settings\n-s=smtp.example.com\n\n+t=587\n+p=mail pass\n+f=logger@example.com\n");
    // true makes the constructor also wait for the email-page line, which is where HttpPort comes
    // from.
    sim_ = std::make_unique<SimProcess>(dir_, std::vector<std::string>{"--users", dir_ + "/users.txt",
                                                                       "--email-settings", dir_ + "/email.txt",
                                                                       "--http", "127.0.0.1:0"},
                                        true);
  }
  void TearDown() override {
    // The simulator is stopped before its folder is removed, because its destructor still reads
    // the log file kept there.
    sim_.reset();
    fs::remove_all(dir_);
  }

  std::string Get(const std::string& target) {
    return HttpGet(sim_->HttpPort(), "GET " + target + " HTTP/1.1\r\nAccept: *.*\r\n\r\n");
  }

  std::string dir_;
  std::unique_ptr<SimProcess> sim_;
};

TEST_F(SimEmailPageTest, RightCredentialsGetTheSettingsWithTheScrambledPassword) {
  const std::string digest = MakeLoginDigest("alice", "secret");
  for (const std::string& target : {std::string("/getemail?user=alice&pass=secret"),
                                    "/getemail?user=ALICE&pass=" + digest,  // the login digest also opens it
                                    std::string("/getemail?user=a%20b%26c&pass=pw")}) {
    SCOPED_TRACE(target);
    const std::string response = Get(target);
    EXPECT_EQ(response.rfind("HTTP/1.0 200", 0), 0u) << response;
    const std::string body = Body(response);
    TextScrambler scrambler;
    // Keyed with the same service key text as the server, so scrambling "mail pass" here gives the
    // same line as the page.
    scrambler.SetKeyText(KeyText(KeyTextId::EmailServiceKey));
    const std::string expected = "-s=smtp.example.com\r\n+t=587\r\n+p=" + scrambler.Scramble("mail pass") +
                                 "\r\n+f=logger@example.com\r\n";
    EXPECT_EQ(body, expected);
    std::string password;
    const size_t p = body.find("+p=");
    // The scrambled value runs from just after "+p=" (p + 3) up to the next '\r'. Unscrambling it
    // must give back the plain password.
    ASSERT_TRUE(scrambler.Unscramble(body.substr(p + 3, body.find('\r', p) - p - 3), password));
    EXPECT_EQ(password, "mail pass");
  }
}

TEST_F(SimEmailPageTest, RefusalsCarryNoSettings) {
  struct Case {
    std::string request;
    const char* status;
  };
  // Wrong password and unknown user give 403; a missing pass or a bad escape such as %zz gives
  // 400; another path gives 404; POST gives 405.
  const Case cases[] = {
      {"GET /getemail?user=alice&pass=wrong HTTP/1.1\r\n\r\n", "403"},
      {"GET /getemail?user=nobody&pass=secret HTTP/1.1\r\n\r\n", "403"},
      {"GET /getemail?user=alice HTTP/1.1\r\n\r\n", "400"},
      {"GET /getemail?user=alice&pass=%zz HTTP/1.1\r\n\r\n", "400"},
      {"GET /other HTTP/1.1\r\n\r\n", "404"},
      {"POST /getemail?user=alice&pass=secret HTTP/1.1\r\n\r\n", "405"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string response = HttpGet(sim_->HttpPort(), c.request);
    EXPECT_EQ(response.rfind(std::string("HTTP/1.0 ") + c.status, 0), 0u) << response;
    EXPECT_EQ(Body(response), "");
  }
  (void)sim_->WaitForLog("-> 405");  // the last request's line
  EXPECT_EQ(sim_->Log().find("secret"), std::string::npos) << "a password in the log";
}

// Connections are answered side by side: one that sends nothing holds up nobody (it is still
// open, unanswered, when the next request has its answer), and is dropped after a bounded wait.
TEST_F(SimEmailPageTest, ASilentClientHoldsUpNobody) {
  // Opened first and never written to, so it is already waiting when the real request comes.
  auto silent = DataTransportFactoryTCP::Instance().NewConnector();
  ASSERT_TRUE(silent->ConnectTo(("127.0.0.1:" + std::to_string(sim_->HttpPort())).c_str(), 80));
  EXPECT_EQ(Get("/getemail?user=alice&pass=secret").rfind("HTTP/1.0 200", 0), 0u);
  // A zero-wait result of 0 means nothing is pending yet: neither an answer nor a close.
  EXPECT_EQ(silent->WaitReadable(0), 0) << "the silent connection was answered or closed first";
  // Within ten seconds the silent connection must get something, and the check below expects a 400
  // response.
  ASSERT_GT(silent->WaitReadable(10'000), 0);
  char byte = 0;
  std::string response;
  while (silent->Receive(&byte, 1) == 1) response += byte;
  EXPECT_EQ(response.rfind("HTTP/1.0 400", 0), 0u) << response;
}

// The log names the page and the query's parameters, never their values, in whatever order
// they come.
TEST_F(SimEmailPageTest, TheLogKeepsNoQueryValues) {
  // The parameters come in reverse order and are still found.
  EXPECT_EQ(Get("/getemail?pass=secret&user=alice").rfind("HTTP/1.0 200", 0), 0u);
  EXPECT_EQ(Get("/getemail?pass=Wr0ngPw&user=alice").rfind("HTTP/1.0 403", 0), 0u);
  // Waiting for the 403 line ensures both requests are logged before the log is read.
  EXPECT_NE(sim_->WaitForLog("-> 403"), "");
  const std::string log = sim_->Log();
  // The user name is left out of the log as well as both passwords.
  for (const char* value : {"secret", "Wr0ngPw", "alice"}) EXPECT_EQ(log.find(value), std::string::npos) << value;
  EXPECT_NE(log.find("email page: /getemail (pass, user) -> 200"), std::string::npos) << log;
}

}  // namespace
