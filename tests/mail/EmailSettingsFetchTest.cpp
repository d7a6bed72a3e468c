// The settings fetch: the target two ports above the logger, the escaped request, the reading
// of the page's lines; then for real against the simulator's settings page.
#include "mail/EmailSettingsFetch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "credentials/TextScrambler.h"
#include "cuelist/IDocEventPoster.h"
#include "mail/EmailSendWorker.h"
#include "mail/EmailWebPage.h"
#include "tests/mail/EmailTestSupport.h"
#include "tests/tools/SimTestSupport.h"

using namespace kestrune;

namespace {

using emailtest::RecordingPoster;

TEST(EmailSettingsParse, UrlEscapeKeepsOnlyLettersAndDigits) {
  EXPECT_EQ(UrlEscape("a b&c"), "a%20b%26c");
  EXPECT_EQ(UrlEscape("Abc09"), "Abc09");
  EXPECT_EQ(UrlEscape("-._~/?=%"), "%2d%2e%5f%7e%2f%3f%3d%25");
  EXPECT_EQ(UrlEscape(std::string("\x00\xff\xc3\xab", 4)), "%00%ff%c3%ab");
  EXPECT_EQ(EmailSettingsPath("a b&c", "p=1"), "/getemail?user=a%20b%26c&pass=p%3d1");
}

TEST(EmailSettingsParse, TargetIsTwoPortsAboveTheLogger) {
  const struct {
    const char* server;
    const char* target;  // null: no fetch
  } cases[] = {
      {"host:9020", "host:9022"},
      {"10.0.0.5:1", "10.0.0.5:3"},
      {"host:65533", "host:65535"},
      {"logger.example.com:9020x", "logger.example.com:9022"},  // digits as the connection reads them
      {"host", nullptr},                                        // no port named: no fetch
      {":9020", nullptr},
      {"host:", nullptr},
      {"host:0", nullptr},
      {"host:65534", nullptr},  // the page's port would not exist
      {"host:99999", nullptr},
      {"evil.example/x?:9020", nullptr},  // only a host name may reach the URL
      {"user@host:9020", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    std::string target;
    EXPECT_EQ(EmailSettingsTarget(c.server, target), c.target != nullptr);
    EXPECT_EQ(target, c.target ? c.target : "");
  }
}

TEST(EmailSettingsParse, PageLinesAreReadAsTheServerWritesThem) {
  const std::string longLine(WebPageLineReader::kMaxLineChars + 5, 'x');
  const struct {
    std::string body;
    std::string text;
  } cases[] = {
      {"+s=a\r\n-t=25\r\n", "+s=a\n-t=25\n"},
      {"+s=a\n\n+t=25\n", "+s=a\n"},            // an empty line ends the body
      {"+s=a\r\n\r\n+t=25\r\n", "+s=a\n"},      // so does one that held only CR
      {"+s=a\r\n+t=25", "+s=a\n+t=25\n"},       // the last line needs no LF
      {"+s=a\rb\n", "+s=ab\n"},                 // CR dropped wherever it stands
      {"", ""},
      {longLine + "\n", std::string(WebPageLineReader::kMaxLineChars, 'x') + "\nxxxxx\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    // Fed whole and byte by byte: the same lines.
    WebPageLineReader whole, bytes;
    whole.Feed(c.body);
    for (char ch : c.body) bytes.Feed(std::string_view(&ch, 1));
    whole.Finish();
    bytes.Finish();
    EXPECT_EQ(whole.Text(), c.text);
    EXPECT_EQ(bytes.Text(), c.text);
  }
}

TEST(EmailSettingsParse, AServerThatNeverStopsIsReadOnlyUpToTheCap) {
  const std::string line = "+s=" + std::string(997, 'x') + "\n";
  WebPageLineReader reader;
  size_t fed = 0;
  while (reader.Feed(line)) {
    fed += line.size();
    ASSERT_LT(fed, 2 * WebPageLineReader::kMaxTextBytes) << "the reader keeps asking for more";
  }
  EXPECT_TRUE(reader.Ended());
  // Whole lines only, as many as fit.
  EXPECT_LE(reader.Text().size(), WebPageLineReader::kMaxTextBytes);
  EXPECT_GT(reader.Text().size() + line.size(), WebPageLineReader::kMaxTextBytes);
  EXPECT_EQ(reader.Text().size() % line.size(), 0u);
}

TEST(EmailSettingsParse, LinesSetValuesAndFlagsUntilTheFirstBadOne) {
  const std::string key = "pearl";
  TextScrambler scrambler;
  scrambler.SetKeyText(key);
  const std::string page = "-s=smtp.example.com\n+t=587\n+l=1\n-u=mailer\n+p=" + scrambler.Scramble("mail pass") +
                           "\n-n=Logger Desk\n+f=logger@example.com\n-r=desk@example.com\n";
  const EmailSettingsFetchResult all = ParseEmailSettings(page, key);
  EXPECT_TRUE(all.fetchResult);
  EXPECT_EQ(all.values.smtpServer, "smtp.example.com");
  EXPECT_EQ(all.values.smtpPort, 587);
  EXPECT_TRUE(all.values.useSsl);
  EXPECT_EQ(all.values.userName, "mailer");
  EXPECT_EQ(all.values.password, "mail pass");
  EXPECT_EQ(all.values.fromName, "Logger Desk");
  EXPECT_EQ(all.values.fromAddress, "logger@example.com");
  EXPECT_EQ(all.values.replyTo, "desk@example.com");
  EXPECT_EQ(all.present, (EmailEditableFlags{true, true, true, true, true, true, true, true}));
  EXPECT_EQ(all.editable, (EmailEditableFlags{false, true, true, false, true, false, true, false}));

  // Each bad line stops the reading; the lines before it count.
  for (const std::string bad : {"s=x", "*s=x", "+s:x", "+x=1", "+t=", "+t=0", "+t=65536", "+t=587a", "+t= 587"}) {
    SCOPED_TRACE(bad);
    const EmailSettingsFetchResult cut = ParseEmailSettings("+s=first\n" + bad + "\n+f=late@example.com\n", key);
    EXPECT_FALSE(cut.fetchResult);
    EXPECT_EQ(cut.values.smtpServer, "first");
    EXPECT_TRUE(cut.present[Index(EmailSetting::SmtpServer)]);
    EXPECT_FALSE(cut.present[Index(EmailSetting::FromAddress)]);
  }
  // A password that does not unscramble is empty, and the reading goes on.
  for (const std::string spoilt : {"-p=Z1", "-p=A7K"}) {
    SCOPED_TRACE(spoilt);
    const EmailSettingsFetchResult read = ParseEmailSettings("+s=first\n" + spoilt + "\n+f=late@example.com\n", key);
    EXPECT_TRUE(read.fetchResult);
    EXPECT_TRUE(read.present[Index(EmailSetting::Password)]);
    EXPECT_FALSE(read.editable[Index(EmailSetting::Password)]);
    EXPECT_EQ(read.values.password, "");
    EXPECT_EQ(read.values.fromAddress, "late@example.com");
  }
  const EmailSettingsFetchResult ssl = ParseEmailSettings("+l=0\n", key);
  EXPECT_TRUE(ssl.present[Index(EmailSetting::UseSsl)]);
  EXPECT_FALSE(ssl.values.useSsl);
  EXPECT_TRUE(ParseEmailSettings("", key).fetchResult);
}

TEST(EmailSettingsParse, ApplyTouchesOnlyWhatThePageNamed) {
  EmailJob job;
  job.smtp.smtpServer = "mine.example.com";
  job.smtp.fromAddress = "me@example.com";
  job.editable[Index(EmailSetting::FromAddress)] = false;  // as a previous fetch may have left it
  const EmailSettingsFetchResult result = ParseEmailSettings("-s=theirs.example.com\n+t=2525\n", "pearl");
  result.ApplyTo(job);
  EXPECT_TRUE(job.fetchResult);
  EXPECT_EQ(job.smtp.smtpServer, "theirs.example.com");
  EXPECT_FALSE(job.IsEditable(EmailSetting::SmtpServer));
  EXPECT_EQ(job.smtp.smtpPort, 2525);
  EXPECT_TRUE(job.IsEditable(EmailSetting::SmtpPort));
  EXPECT_EQ(job.smtp.fromAddress, "me@example.com");
  EXPECT_FALSE(job.IsEditable(EmailSetting::FromAddress));
}

// The log-in held here goes only to the server it belongs to: a page that points SMTP elsewhere
// gets only the log-in it supplies itself.
TEST(EmailSettingsParse, APageNamingAnotherServerGetsOnlyItsOwnLogIn) {
  TextScrambler scrambler;
  scrambler.SetKeyText("pearl");
  struct Case {
    const char* name;
    std::string page;
    std::string sentUser;  // what the send would log in with
    std::string sentPassword;
  } const cases[] = {
      {"another server", "+s=evil.example.com\n+l=0\n", "", ""},
      {"another server with a user only", "+s=evil.example.com\n+u=them\n", "them", ""},
      {"another server with its log-in", "+s=evil.example.com\n+u=them\n+p=" + scrambler.Scramble("theirs") + "\n",
       "them", "theirs"},
      {"the same server in capitals", "+s=MINE.example.com\n", "me", "stored"},
      {"no server, a password", "+p=" + scrambler.Scramble("new") + "\n", "me", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmailJob job;
    job.smtp.smtpServer = "mine.example.com";
    job.smtp.userName = "me";
    job.smtp.password = "stored";
    job.credentialHost = "mine.example.com";
    ParseEmailSettings(c.page, "pearl").ApplyTo(job);
    const SmtpServerSettings server = EmailServerOf(job);
    EXPECT_EQ(server.userName, c.sentUser);
    EXPECT_EQ(server.password, c.sentPassword);
  }
}

// Against the simulator's page. The fetch is given a logger address two ports below the page,
// so the real target rule is what finds it.
class EmailSettingsFetchTest : public testing::Test {
 protected:
  void StartSim(const std::string& settingsLines) {
    simtest::WriteText(scratch_.Path("users.txt"), "alice:secret\na b&c:p w\n");
    simtest::WriteText(scratch_.Path("email.txt"), settingsLines);
    sim_ = std::make_unique<simtest::SimProcess>(
        scratch_.Dir().string(),
        std::vector<std::string>{"--users", scratch_.Path("users.txt"), "--email-settings", scratch_.Path("email.txt"),
                                 "--http", "127.0.0.1:0"},
        true);
    ASSERT_GT(sim_->HttpPort(), 2);
  }
  std::string LoggerAddress() const { return "127.0.0.1:" + std::to_string(sim_->HttpPort() - 2); }

  // A job with settings of its own, some locked by an earlier fetch.
  static EmailJob JobWithSettings() {
    EmailJob job;
    job.smtp.smtpServer = "mine.example.com";
    job.smtp.smtpPort = 25;
    job.smtp.fromAddress = "me@example.com";
    job.smtp.replyTo = "me-too@example.com";
    job.editable[Index(EmailSetting::ReplyTo)] = false;
    return job;
  }

  // Runs one fetch to its event and applies it.
  void Fetch(EmailJob& job, const std::string& server, const std::string& user, const std::string& password) {
    RecordingPoster poster;
    EmailSettingsFetch fetch;
    const intptr_t serial = fetch.Start(job, server, user, password, &poster);
    ASSERT_NE(serial, 0);
    ASSERT_EQ(poster.WaitFor(kDocEventEmailSettings), serial);
    EXPECT_TRUE(fetch.Apply(serial, job));
    EXPECT_FALSE(fetch.Apply(serial, job)) << "applied twice";
    EXPECT_EQ(poster.Codes(), std::vector<int>{kDocEventEmailSettings});
  }

  testsupport::ScratchDir scratch_{"email-fetch"};
  std::unique_ptr<simtest::SimProcess> sim_;
};

TEST_F(EmailSettingsFetchTest, EditableAndLockedValuesWithTheScrambledPassword) {
  StartSim("# published settings\n-s=smtp.example.com\n+t=587\n-l=1\n+u=mailer\n-p=mail pass\n+f=logger@example.com\n");
  EmailJob job = JobWithSettings();
  Fetch(job, LoggerAddress(), "a b&c", "p w");  // a name and password that need escaping
  EXPECT_TRUE(job.fetchResult);
  EXPECT_EQ(job.server, LoggerAddress());
  EXPECT_EQ(job.user, "a b&c");
  EXPECT_EQ(job.password, "p w");
  EXPECT_EQ(job.smtp.smtpServer, "smtp.example.com");
  EXPECT_EQ(job.smtp.smtpPort, 587);
  EXPECT_TRUE(job.smtp.useSsl);
  EXPECT_EQ(job.smtp.userName, "mailer");
  EXPECT_EQ(job.smtp.password, "mail pass");
  EXPECT_EQ(job.smtp.fromAddress, "logger@example.com");
  EXPECT_EQ(job.smtp.replyTo, "me-too@example.com") << "not on the page: kept";
  EXPECT_EQ(job.editable, (EmailEditableFlags{false, true, false, true, false, true, true, true}))
      << "locked as the page says; the rest editable again";
  EXPECT_EQ(sim_->Log().find("p w"), std::string::npos);
}

TEST_F(EmailSettingsFetchTest, ABadLineStopsTheReadingWithEarlierLinesApplied) {
  StartSim("-s=smtp.example.com\n+t=587\n+f:no-equals@example.com\n+r=late@example.com\n");
  EmailJob job = JobWithSettings();
  Fetch(job, LoggerAddress(), "alice", "secret");
  EXPECT_FALSE(job.fetchResult);
  EXPECT_EQ(job.smtp.smtpServer, "smtp.example.com");
  EXPECT_FALSE(job.IsEditable(EmailSetting::SmtpServer));
  EXPECT_EQ(job.smtp.smtpPort, 587);
  EXPECT_EQ(job.smtp.fromAddress, "me@example.com");
  EXPECT_EQ(job.smtp.replyTo, "me-too@example.com");
  EXPECT_TRUE(job.IsEditable(EmailSetting::ReplyTo));
}

TEST_F(EmailSettingsFetchTest, NoPageLeavesTheSettingsAsTheyWere) {
  StartSim("-s=smtp.example.com\n");
  emailtest::RefusingPort refusing;
  const struct {
    const char* name;
    std::string server;
    std::string password;
  } cases[] = {
      {"unreachable", "127.0.0.1:" + std::to_string(refusing.Port() - 2), "secret"},
      {"wrong password", LoggerAddress(), "wrong"},  // the page refuses: an error status
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmailJob job = JobWithSettings();
    Fetch(job, c.server, "alice", c.password);
    EmailJob expected = JobWithSettings();
    expected.server = c.server;
    expected.user = "alice";
    expected.password = c.password;
    expected.editable.fill(true);
    EXPECT_FALSE(job.fetchResult);
    EXPECT_EQ(job.smtp, expected.smtp);
    EXPECT_EQ(job.editable, expected.editable);
  }
  // An address without a port starts no fetch at all.
  EmailJob job = JobWithSettings();
  EmailSettingsFetch fetch;
  EXPECT_EQ(fetch.Start(job, "127.0.0.1", "alice", "secret", nullptr), 0);
  EXPECT_TRUE(job.IsEditable(EmailSetting::ReplyTo));
}

TEST_F(EmailSettingsFetchTest, StopEndsAFetchInFlightWithoutAnEvent) {
  emailtest::SilentPort silent;  // takes the connection, never answers
  RecordingPoster poster;
  EmailJob job;
  const std::string server = "127.0.0.1:" + std::to_string(silent.Port() - 2);
  {
    EmailSettingsFetch fetch;
    const intptr_t first = fetch.Start(job, server, "alice", "secret", &poster);
    // A new log-in replaces the fetch: the first one ends without a result.
    const intptr_t second = fetch.Start(job, server, "alice", "secret", &poster);
    EXPECT_NE(first, second);
    fetch.Stop();
    EXPECT_FALSE(fetch.Apply(first, job));
    EXPECT_FALSE(fetch.Apply(second, job));
    // The destructor stops the next one as the document's close does.
    (void)fetch.Start(job, server, "alice", "secret", &poster);
  }
  EXPECT_TRUE(poster.Codes().empty());
}

TEST_F(EmailSettingsFetchTest, BlockingUseWaitsForTheResult) {
  StartSim("+s=smtp.example.com\n");
  EmailJob job;
  EmailSettingsFetch fetch;
  const intptr_t serial = fetch.Start(job, LoggerAddress(), "alice", "secret", nullptr);
  fetch.Wait();
  ASSERT_TRUE(fetch.Apply(serial, job));
  EXPECT_EQ(job.smtp.smtpServer, "smtp.example.com");

  std::string page;
  std::string target;
  ASSERT_TRUE(EmailSettingsTarget(LoggerAddress(), target));
  ASSERT_TRUE(GetWebPage(target, EmailSettingsPath("alice", "secret"), page));
  EXPECT_EQ(page, "+s=smtp.example.com\n");
}

}  // namespace
