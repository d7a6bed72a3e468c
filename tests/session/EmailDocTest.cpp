// The document's email side against real servers on loopback: the SMTP settings come from the
// simulator's settings page after the log-in, the cue list is written into a private attachment
// and mailed through aiosmtpd; a failed mail, the user's Stop and closing the document during a
// send or a settings fetch.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mail/EmailOptionsModel.h"
#include "mail/EmailSendDlgModel.h"
#include "tests/mail/EmailTestSupport.h"
#include "tests/session/PlaySaveDocTest.h"

using namespace kestrune;

namespace {

using namespace playsavedoc;
using emailtest::SilentPort;
using emailtest::SmtpTestServer;
using emailtest::TestCertificate;

class EmailDocTest : public DocFixture {
 protected:
  // The simulator serves the settings page with `lines`; the document logs in, and the settings
  // fetch that follows is applied. The attachments go into the test's own folder.
  void OpenWithPage(const std::string& lines) {
    const std::string page = archives_.Scratch().Write("email-settings.txt", lines);
    // The page is served two ports above the logger, where the player looks for it.
    const uint16_t port = FreeLoggerPort();
    ASSERT_NE(port, 0);
    Open({"--listen", "127.0.0.1:" + std::to_string(port), "--email-settings", page});
    ASSERT_TRUE(h_->RunUntil([&] { return !Doc().IsEmailSettingsFetchPending(); }));
    Doc().GetEmailJob().tempFolder = Path("attachments");
    std::filesystem::create_directories(Path("attachments"));
    h_->host.ClearCalls();
  }

  // Email Cue List Audio, sent to editor@example.com with `subject` as `format`.
  void Mail(const std::string& subject = "Cue list", int format = 0) {
    h_->host.AnswerEmailSend(HeadlessHost::EmailSend("editor@example.com", subject, format));
    Doc().OnEmailCueListAudio();
  }

  std::string Page(uint16_t smtpPort, const std::string& more = {}) const {
    return "-s=127.0.0.1\n+t=" + std::to_string(smtpPort) + "\n+f=player@example.com\n+n=Player\n" + more;
  }

  std::string ServerDir(const std::string& name) const { return Path("smtp-" + name); }
};

TEST_F(EmailDocTest, MailsTheCueListWithTheServersSettings) {
  SmtpTestServer server(ServerDir("plain"), {});
  OpenWithPage(Page(server.Port()));
  const EmailJob& job = Doc().GetEmailJob();
  EXPECT_EQ(job.smtp.smtpServer, "127.0.0.1");
  EXPECT_FALSE(job.IsEditable(EmailSetting::SmtpServer));
  EXPECT_EQ(job.smtp.smtpPort, server.Port());
  EXPECT_TRUE(job.IsEditable(EmailSetting::SmtpPort));

  AddCue(0, 0, 2000, "A");
  AddCue(4, 1000, 2000, "B");
  Mail("Cue list", 0);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(h_->Boxes(), std::vector<std::string>{});
  EXPECT_FALSE(Doc().IsModified()) << "a mail that went out counts as the cue list kept";
  EXPECT_EQ(h_->host.Texts(HostCall::kStatusText),
            (std::vector<std::string>{"Preparing audio for e-mail...", "Sending email message...",
                                      "Email sent to editor@example.com"}));
  // The preparation's progress, entry by entry, and none of it once the message is sent.
  const std::vector<std::string> statuses = h_->host.Texts(HostCall::kShowStatus);
  ASSERT_GE(statuses.size(), 4u);
  EXPECT_EQ(statuses.front(), "Preparing audio for e-mail...");
  EXPECT_EQ(statuses.back(), "Sending email message...");
  std::vector<size_t> entries;
  for (size_t i = 1; i + 1 < statuses.size(); ++i) {
    const std::optional<ProgressLine> progress = ParseProgress(statuses[i], statuses.front());
    ASSERT_TRUE(progress) << statuses[i];
    EXPECT_EQ(progress->count, 2u);
    if (entries.empty() || entries.back() != progress->entry) entries.push_back(progress->entry);
  }
  EXPECT_EQ(entries, (std::vector<size_t>{1, 2}));
  EXPECT_FALSE(h_->host.IsStatusShown());

  const std::string attachment = Path("attachments/2026_12_01_09_00_00.ap3");
  EXPECT_EQ(job.attachmentPath, attachment);
  std::vector<SavedSegment> saved;
  ASSERT_TRUE(ReadSaved(attachment, saved));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].notes, "B");
  ASSERT_TRUE(server.Received(1));
  EXPECT_TRUE(testsupport::ReadBytes(server.Message(1) + "/attachment/2026_12_01_09_00_00.ap3") ==
              testsupport::ReadBytes(attachment))
      << "the received attachment differs from the file";
  const std::string headers = testsupport::ReadText(server.Message(1) + "/headers.txt");
  EXPECT_NE(headers.find("Subject: Cue list"), std::string::npos) << headers;
  EXPECT_NE(headers.find("To: \"editor@example.com\" <editor@example.com>"), std::string::npos) << headers;
  EXPECT_EQ(h_->settings.GetString("Email", "Subject", ""), "Cue list");
  EXPECT_EQ(h_->settings.GetInt("Email", "SaveFormat", -1), 0);
}

// Without a sender the command asks for one in Email Options first (Cancel ends it); a subject
// with a line break is refused before anything is written.
TEST_F(EmailDocTest, EmailCommandChecksSenderAndSubjectFirst) {
  Open();
  AddCue(0, 0, 2000, "A");
  const std::string ask = "Please fill in your name and email address in the email options dialog!";
  h_->host.AnswerBox(BoxAnswer::kCancel);
  Doc().OnEmailCueListAudio();
  EXPECT_EQ(h_->Boxes(), std::vector<std::string>{ask});
  EXPECT_EQ(h_->host.Count(HostCall::kEmailSendDialog), 0u);

  h_->host.ClearCalls();
  h_->host.AnswerBox(BoxAnswer::kOk);
  h_->host.AnswerEmailOptions([](EmailOptionsModel& model) {
    EmailOptionsInput input = model.Shown();
    input.fromAddress = "player@example.com";
    return model.Validate(input).ok;
  });
  h_->host.AnswerEmailSend(HeadlessHost::EmailSend("editor@example.com", std::string("Cue\r\nBcc: x@example.com")));
  Doc().OnEmailCueListAudio();
  EXPECT_EQ(h_->Boxes(), (std::vector<std::string>{ask, std::string(kLineBreakErrorText)}));
  EXPECT_EQ(h_->settings.GetString("Email", "FromEmail", ""), "player@example.com");
  const std::vector<HostCall>& calls = h_->host.Calls();
  const auto send = std::find_if(calls.begin(), calls.end(),
                                 [](const HostCall& call) { return call.kind == HostCall::kEmailSendDialog; });
  ASSERT_NE(send, calls.end());
  EXPECT_EQ(send->caption, "player@example.com");
  EXPECT_EQ(send->text, "Kestrune audio email");  // the remembered subject, by default
  EXPECT_TRUE(Idle());
  EXPECT_EQ(h_->host.GetUnscriptedCount(), 0u);
}

// A mail the server refuses (or that cannot be sent safely) ends with the box of the error
// text; the machine is idle again and the cue list still counts as not kept.
TEST_F(EmailDocTest, FailedMailShowsWhyAndKeepsTheCueList) {
  const TestCertificate cert = TestCertificate::Make(Path(""), "smtp");
  struct Case {
    const char* name;
    std::vector<std::string> serverOptions;
    std::string pageMore;
    bool trustCertificate;
  };
  const Case cases[] = {
      {"wrong password", {"--cert", cert.cert, "--key", cert.key, "--require-starttls", "--auth", "sender:right"},
       "+l=1\n+u=sender\n+p=wrong\n", true},
      {"no STARTTLS while SSL is required", {}, "+l=1\n", true},
      {"untrusted certificate", {"--cert", cert.cert, "--key", cert.key, "--require-starttls"}, "+l=1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpTestServer server(ServerDir(c.name), c.serverOptions);
    OpenWithPage(Page(server.Port(), c.pageMore));
    if (c.trustCertificate) Doc().GetEmailJob().caFile = cert.cert;
    AddCue(0, 0, 2000, "A");
    Mail();
    ASSERT_TRUE(RunUntilIdle());
    const std::vector<std::string> boxes = h_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].empty());
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_FALSE(h_->host.IsStatusShown());
    EXPECT_EQ(h_->host.GetStatusText(), CKestrunePlay5Doc::kEmailNotSent);
    EXPECT_FALSE(server.Received(1));
    h_.reset();
    sim_.reset();
  }
}

// The user's Stop while the mail is being sent abandons it without a box; closing the document
// there ends the send as well. The attachment stays.
TEST_F(EmailDocTest, StopOrCloseDuringTheSendAbandonsIt) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "stop");
    SilentPort silent;  // takes the connection and never greets
    OpenWithPage(Page(silent.Port()));
    AddCue(0, 0, 2000, "A");
    Mail();
    ASSERT_TRUE(h_->RunUntil([&] { return h_->host.GetStatus() == "Sending email message..."; }));
    const std::string attachment = Doc().GetEmailJob().attachmentPath;
    if (close) {
      h_->doc.reset();
    } else {
      Doc().OnStop();
      EXPECT_TRUE(Idle());
      (void)h_->loop.RunPending();
      EXPECT_EQ(h_->Boxes(), std::vector<std::string>{}) << "no box after the user's own Stop";
      EXPECT_TRUE(Doc().IsModified());
    }
    std::vector<SavedSegment> saved;
    EXPECT_TRUE(ReadSaved(attachment, saved));
    EXPECT_EQ(saved.size(), 1u);
    h_.reset();
    sim_.reset();
  }
}

// A loopback listener that accepts one connection, says nothing and tells when the other end
// has closed it.
class QuietListener : public SilentPort {
 public:
  // Waits for the connection; false when none came within 20 s.
  bool Accept() {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, 20000) != 1) return false;
    client_ = ::accept(fd_, nullptr, nullptr);
    return client_ >= 0;
  }
  // True once the peer has closed the connection (within 20 s); what it sent is read past.
  bool PeerClosed() {
    char bytes[512];
    for (;;) {
      pollfd fd{client_, POLLIN, 0};
      if (::poll(&fd, 1, 20000) != 1) return false;
      if (::recv(client_, bytes, sizeof bytes, 0) <= 0) return true;
    }
  }
  ~QuietListener() {
    if (client_ >= 0) ::close(client_);
  }

 private:
  int client_ = -1;
};

// Closing the document while the settings fetch waits for the page ends the fetch with it: its
// connection is closed, nothing is left running.
TEST_F(EmailDocTest, ClosingDuringTheSettingsFetchEndsIt) {
  // The page is asked for two ports above the logger port: the logger goes two ports below a
  // listener that never answers.
  std::unique_ptr<QuietListener> page;
  for (int attempt = 0; attempt < 50 && !page; ++attempt) {
    auto listener = std::make_unique<QuietListener>();
    if (listener->Port() > 1026 && PortIsFree(uint16_t(listener->Port() - 2))) page = std::move(listener);
  }
  ASSERT_TRUE(page) << "no free port two below a listener";
  Open({"--listen", "127.0.0.1:" + std::to_string(page->Port() - 2)});
  ASSERT_EQ(sim_->Port(), page->Port() - 2);
  ASSERT_TRUE(page->Accept()) << "the settings fetch did not connect";
  EXPECT_TRUE(Doc().IsEmailSettingsFetchPending());
  h_->doc.reset();
  EXPECT_TRUE(page->PeerClosed());
}

}  // namespace
