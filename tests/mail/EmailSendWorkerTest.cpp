// Mailing through a real SMTP server on loopback (aiosmtpd): plain, STARTTLS with AUTH and
// implicit TLS; the failures that end with the error text and the failure event; Stop during a
// send; refusal of header line breaks.
#include "mail/EmailSendWorker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cuelist/IDocEventPoster.h"
#include "tests/mail/EmailTestSupport.h"

using namespace kestrune;

namespace {

using namespace emailtest;

class EmailSendTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir("email-send");
    certificate_ = new TestCertificate(TestCertificate::Make(scratch_->Dir().string(), "server"));
    attachment_ = new std::string(BinaryPattern(300'000));
    WriteText(scratch_->Path("2026_03_14_15_09_26.mp3"), *attachment_);
  }
  static void TearDownTestSuite() {
    delete attachment_;
    delete certificate_;
    delete scratch_;
  }

  // A job to the server on `port` with the suite's attachment.
  static EmailJob Job(uint16_t port) {
    EmailJob job;
    job.smtp.smtpServer = "127.0.0.1";
    job.credentialHost = "127.0.0.1";
    job.smtp.smtpPort = port;
    job.smtp.fromName = "Zoë Logger";
    job.smtp.fromAddress = "logger@example.com";
    job.smtp.replyTo = "desk@example.com";
    job.recipient = "editor@example.com";
    job.subject = "Cue list – morning show";
    job.message = "The attached audio file includes:\r\n\r\n1: one\r\n.\r\nend\r\n";
    job.attachmentPath = scratch_->Path("2026_03_14_15_09_26.mp3");
    return job;
  }

  std::string ServerDir(const std::string& name) { return scratch_->Path(name); }

  // The message the server stored is the job's, with the attachment byte for byte.
  static void ExpectReceived(const SmtpTestServer& server, const EmailJob& job) {
    ASSERT_TRUE(server.Received(1));
    EXPECT_FALSE(server.Received(2));
    const std::string folder = server.Message(1);
    EXPECT_EQ(ReadText(folder + "/envelope.txt"), job.smtp.fromAddress + "\n" + job.recipient + "\n");
    // As the server's parser decodes them: the encoded name without quotes.
    EXPECT_EQ(ReadText(folder + "/headers.txt"), "From: Zoë Logger <logger@example.com>\n"
                                                 "To: \"editor@example.com\" <editor@example.com>\n"
                                                 "Reply-To: <desk@example.com>\n"
                                                 "Subject: " + job.subject + "\n");
    EXPECT_EQ(ReadText(folder + "/body.txt"), job.message);
    EXPECT_TRUE(ReadText(folder + "/attachment/2026_03_14_15_09_26.mp3") == *attachment_)
        << "the received attachment differs from the file";
  }

  static ScratchDir* scratch_;
  static TestCertificate* certificate_;
  static std::string* attachment_;
};

ScratchDir* EmailSendTest::scratch_ = nullptr;
TestCertificate* EmailSendTest::certificate_ = nullptr;
std::string* EmailSendTest::attachment_ = nullptr;

TEST_F(EmailSendTest, PlainSendDeliversTheMessageAndTheAttachment) {
  SmtpTestServer server(ServerDir("plain"), {});
  RecordingPoster poster;
  EmailSendWorker worker;
  const EmailJob job = Job(server.Port());
  const intptr_t serial = worker.Start(job, &poster);
  EXPECT_EQ(poster.WaitFor(kDocEventEmailSent), serial);
  const EmailSendResult result = worker.Wait();
  EXPECT_TRUE(result.sent) << result.errorText;
  EXPECT_EQ(poster.Codes(), (std::vector<int>{kDocEventEmailSending, kDocEventEmailSent}));
  EmailSendResult taken;
  ASSERT_TRUE(worker.GetResult(serial, taken));
  EXPECT_TRUE(taken.sent);
  EXPECT_FALSE(worker.GetResult(serial + 1, taken)) << "a result for a send that never was";
  ExpectReceived(server, job);
}

TEST_F(EmailSendTest, StartTlsWithAuthDelivers) {
  SmtpTestServer server(ServerDir("starttls"), {"--cert", certificate_->cert, "--key", certificate_->key,
                                                 "--require-starttls", "--auth", "mailer:s3cret pass"});
  RecordingPoster poster;
  EmailSendWorker worker;
  EmailJob job = Job(server.Port());
  job.smtp.smtpServer = "localhost";
  job.credentialHost = "localhost";
  job.smtp.useSsl = true;
  job.smtp.userName = "mailer";
  job.smtp.password = "s3cret pass";
  job.caFile = certificate_->cert;
  worker.Start(job, &poster);
  poster.WaitFor(kDocEventEmailSent);
  const EmailSendResult result = worker.Wait();
  EXPECT_TRUE(result.sent) << result.errorText;
  ExpectReceived(server, job);
}

// A small subclass-free server does it: the script serves TLS from the first byte when asked.
TEST_F(EmailSendTest, ImplicitTlsDelivers) {
  SmtpTestServer server(ServerDir("implicit"), {"--cert", certificate_->cert, "--key", certificate_->key,
                                                 "--implicit-tls", "--auth", "mailer:pw"});
  EmailJob job = Job(server.Port());
  job.smtp.useSsl = true;
  job.smtp.userName = "mailer";
  job.smtp.password = "pw";
  job.caFile = certificate_->cert;
  // Port 465 is what selects implicit TLS; the test server runs on a free port instead.
  SmtpServerSettings settings = EmailServerOf(job);
  EXPECT_FALSE(settings.implicitTls);
  settings.implicitTls = true;
  SmtpMailer mailer;
  const Result<> sent = mailer.SendEmail(settings, EmailMessageOf(job));
  EXPECT_TRUE(sent) << sent.Reason();
  EXPECT_EQ(mailer.Progress().SendPercentDone(), 100);
  ExpectReceived(server, job);

  job.smtp.smtpPort = 465;
  EXPECT_TRUE(EmailServerOf(job).implicitTls);
  job.smtp.smtpPort = 587;
  EXPECT_FALSE(EmailServerOf(job).implicitTls);
}

TEST_F(EmailSendTest, FailuresEndWithTheErrorTextAndTheFailureEvent) {
  struct Case {
    const char* name;
    std::vector<std::string> serverOptions;
    bool trustCertificate;
    const char* password;
    const char* reason;  // libcurl's text for the failure, at the start of the error text
  };
  const Case cases[] = {
      {"wrong-password", {"--cert", certificate_->cert, "--key", certificate_->key, "--auth", "mailer:right"},
       true, "wrong", "Login denied (server reply 535)"},
      {"no-starttls", {}, true, "", "Requested SSL level failed"},
      {"untrusted", {"--cert", certificate_->cert, "--key", certificate_->key}, false, "",
       "SSL peer certificate or SSH remote key was not OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpTestServer server(ServerDir(c.name), c.serverOptions);
    RecordingPoster poster;
    EmailSendWorker worker;
    EmailJob job = Job(server.Port());
    job.smtp.smtpServer = "localhost";
    job.credentialHost = "localhost";
    job.smtp.useSsl = true;
    if (*c.password != '\0') {
      job.smtp.userName = "mailer";
      job.smtp.password = c.password;
    }
    if (c.trustCertificate) job.caFile = certificate_->cert;
    const intptr_t serial = worker.Start(job, &poster);
    EXPECT_EQ(poster.WaitFor(kDocEventEmailFailed), serial);
    EmailSendResult result;
    ASSERT_TRUE(worker.GetResult(serial, result));
    EXPECT_FALSE(result.sent);
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(result.errorText.rfind(c.reason, 0), 0u) << result.errorText;
    EXPECT_EQ(poster.Codes(), (std::vector<int>{kDocEventEmailSending, kDocEventEmailFailed}));
    EXPECT_FALSE(server.Received(1));
  }
}

TEST_F(EmailSendTest, StopEndsASendInFlightWithoutAFailureEvent) {
  SilentPort silent;  // takes the connection, never greets
  RecordingPoster poster;
  EmailSendWorker worker;
  const EmailJob job = Job(silent.Port());
  const intptr_t serial = worker.Start(job, &poster);
  ASSERT_EQ(poster.WaitFor(kDocEventEmailSending), serial);
  worker.Abort();
  const EmailSendResult result = worker.Wait();
  EXPECT_FALSE(result.sent);
  EXPECT_TRUE(result.aborted);
  EXPECT_EQ(poster.Codes(), (std::vector<int>{kDocEventEmailSending})) << "no box after the user's own Stop";
  EXPECT_EQ(ReadText(job.attachmentPath), *attachment_) << "the attachment stays";

  // The document's close: Stop while nothing runs, then a send stopped before it began.
  worker.Stop();
  RecordingPoster second;
  worker.Start(job, &second);
  worker.Stop();
  const std::vector<int> codes = second.Codes();
  EXPECT_TRUE(codes.empty() || codes == std::vector<int>{kDocEventEmailSending});
}

// A server that stops answering, at DATA or after the whole message: the send ends with the
// limit's text, and the connection is closed then, without a QUIT that would wait for another
// answer (libcurl's own way, which doubled the wait or left it to the mailer's end).
TEST_F(EmailSendTest, ASilentServerEndsTheSendAtTheLimitAndTheConnectionWithIt) {
  for (const char* when : {"data", "end"}) {
    SCOPED_TRACE(when);
    SmtpTestServer server(ServerDir(std::string("silent-") + when), {"--silent-at", when});
    EmailJob job = Job(server.Port());
    job.smtpTimeoutSeconds = 1;
    SmtpMailer mailer;
    const Result<> sent = mailer.SendEmail(EmailServerOf(job), EmailMessageOf(job));
    EXPECT_FALSE(sent);
    EXPECT_EQ(sent.Reason(), "No answer from the SMTP server for 1 seconds.");
    EXPECT_FALSE(mailer.Aborted());
    // While the mailer still exists.
    ASSERT_TRUE(server.WaitForLine("closed")) << server.Output();
    EXPECT_EQ(server.Output().find("got QUIT"), std::string::npos) << server.Output();
  }
}

// Stop ends a send at once also where libcurl waits inside one call: the answer to the end of
// the message.
TEST_F(EmailSendTest, StopEndsASendWaitingForTheLastAnswer) {
  SmtpTestServer server(ServerDir("silent-stop"), {"--silent-at", "end"});
  RecordingPoster poster;
  EmailSendWorker worker;
  const intptr_t serial = worker.Start(Job(server.Port()), &poster);
  ASSERT_TRUE(server.WaitForLine("silent at end"));
  worker.Abort();
  ASSERT_TRUE(server.WaitForLine("closed")) << "the connection was not cut";
  const EmailSendResult result = worker.Wait();
  EXPECT_TRUE(result.aborted);
  EmailSendResult taken;
  EXPECT_TRUE(worker.GetResult(serial, taken));
  EXPECT_EQ(poster.Codes(), (std::vector<int>{kDocEventEmailSending}));
}

TEST_F(EmailSendTest, LineBreaksInHeadersAreRefusedBeforeConnecting) {
  SmtpTestServer server(ServerDir("line-breaks"), {});
  const std::pair<const char*, void (*)(EmailJob&)> cases[] = {
      {"subject", [](EmailJob& job) { job.subject = "Audio\r\nBcc: victim@example.com"; }},
      {"recipient", [](EmailJob& job) { job.recipient = "editor@example.com\nRCPT TO:<x@example.com>"; }},
      {"from name", [](EmailJob& job) { job.smtp.fromName = "Logger\r"; }},
      {"reply-to", [](EmailJob& job) { job.smtp.replyTo = "\ndesk@example.com"; }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    EmailJob job = Job(server.Port());
    spoil(job);
    EXPECT_TRUE(HasHeaderLineBreak(job));
    RecordingPoster poster;
    EmailSendWorker worker;
    worker.Start(job, &poster);
    poster.WaitFor(kDocEventEmailFailed);
    EXPECT_EQ(worker.Wait().errorText, kLineBreakErrorText);
  }
  EXPECT_FALSE(server.Received(1));
}

// Addresses go between the angle brackets of MAIL FROM and RCPT TO as they stand: one that
// would close them and add ESMTP parameters, or cut them short, is refused before connecting.
TEST_F(EmailSendTest, AddressesThatWouldAddParametersAreRefused) {
  SmtpTestServer server(ServerDir("addresses"), {});
  const std::pair<const char*, void (*)(EmailJob&)> cases[] = {
      {"from with NOTIFY", [](EmailJob& job) { job.smtp.fromAddress = "logger@example.com> NOTIFY=NEVER"; }},
      {"from with a NUL", [](EmailJob& job) { job.smtp.fromAddress = std::string("a@example.com\0b@evil.com", 24); }},
      {"recipient with ORCPT",
       [](EmailJob& job) { job.recipient = "editor@example.com ORCPT=rfc822;boss@example.com"; }},
      {"reply-to with AUTH", [](EmailJob& job) { job.smtp.replyTo = "desk@example.com>\tAUTH=<>"; }},
      {"recipient with two at signs", [](EmailJob& job) { job.recipient = "editor@evil.com@example.com"; }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    EmailJob job = Job(server.Port());
    spoil(job);
    SmtpMailer mailer;
    const Result<> sent = mailer.SendEmail(EmailServerOf(job), EmailMessageOf(job));
    EXPECT_FALSE(sent);
    EXPECT_EQ(sent.Reason(), kAddressErrorText);
  }
  EXPECT_FALSE(server.Received(1));
}

// Names and subjects of any length reach the server whole, on header lines that stay under
// the 998 characters a line may hold.
TEST_F(EmailSendTest, LongNamesAndSubjectsAreFoldedUnderTheLineLimit) {
  SmtpTestServer server(ServerDir("long-headers"), {});
  EmailJob job = Job(server.Port());
  job.smtp.fromName = std::string(1500, 'N') + "\"\\";
  job.subject = std::string(2000, 's');
  job.attachmentPath.clear();
  SmtpMailer mailer;
  const Result<> sent = mailer.SendEmail(EmailServerOf(job), EmailMessageOf(job));
  ASSERT_TRUE(sent) << sent.Reason();
  ASSERT_TRUE(server.Received(1));
  const std::string message = ReadText(server.Message(1) + "/message.eml");
  size_t longest = 0;
  for (size_t begin = 0; begin < message.size();) {
    const size_t end = std::min(message.find('\n', begin), message.size());
    longest = std::max(longest, end - begin);
    begin = end + 1;
  }
  EXPECT_LT(longest, 998u);
  const std::string headers = ReadText(server.Message(1) + "/headers.txt");
  EXPECT_NE(headers.find("From: " + job.smtp.fromName + " <logger@example.com>\n"), std::string::npos);
  EXPECT_NE(headers.find("Subject: " + job.subject + "\n"), std::string::npos);
}

TEST_F(EmailSendTest, ServerAddressMustBeAHostName) {
  for (const char* host : {"", "smtp.example.com/x", "user@smtp.example.com", "smtp.example.com:25"}) {
    SCOPED_TRACE(host);
    EmailJob job = Job(25);
    job.smtp.smtpServer = host;
    SmtpMailer mailer;
    const Result<> sent = mailer.SendEmail(EmailServerOf(job), EmailMessageOf(job));
    EXPECT_FALSE(sent);
    EXPECT_FALSE(sent.Reason().empty());
  }
}

}  // namespace
