// The document's email delivery through a headless host, its workers against real servers on
// loopback: what the status bar and the status dialog say while a mail goes out and after it,
// what a failed or abandoned send leaves, and that a worker's late or repeated event does
// nothing.
#include "session/EmailDelivery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/MemorySettings.h"
#include "session/HeadlessHost.h"
#include "tests/mail/EmailTestSupport.h"
#include "tests/support/Files.h"

using namespace kestrune;

namespace {

using emailtest::RefusingPort;
using emailtest::SilentPort;
using emailtest::SmtpTestServer;

class EmailDeliveryTest : public testing::Test {
 protected:
  EmailDeliveryTest() {
    SetAppSettings(&settings_);
    loop_.SetDocument(nullptr, [this](int code, intptr_t argument) {
      events_.emplace_back(code, argument);
      outcome_ = delivery_.OnEvent(code, argument);
    });
  }
  ~EmailDeliveryTest() override { SetAppSettings(nullptr); }

  // A mail of a small attachment to the server on `port`.
  void Send(uint16_t port) {
    EmailJob& job = delivery_.Job();
    job.smtp.smtpServer = "127.0.0.1";
    job.smtp.smtpPort = port;
    job.smtp.fromAddress = "player@example.com";
    job.recipient = "editor@example.com";
    job.subject = "Cue list";
    job.message = "1: one\r\n";
    job.smtpTimeoutSeconds = 30;
    job.attachmentPath = scratch_.Write("cue.mp3", std::string(2000, 'x'));
    host_.ClearCalls();
    delivery_.StartSend();
  }

  // Runs the loop until the send in flight has ended.
  void RunUntilEnded() {
    ASSERT_TRUE(host_.Loop().RunUntil([this] { return !delivery_.IsSending(); }, 120000));
  }

  testsupport::ScratchDir scratch_{"email-delivery"};
  MemorySettings settings_;
  Client2MsgQueue queue_;
  HeadlessMainLoop loop_{queue_};
  HeadlessHost host_{loop_};
  EmailDelivery delivery_{host_};
  std::vector<std::pair<int, intptr_t>> events_;
  EmailDelivery::Outcome outcome_;
};

TEST_F(EmailDeliveryTest, AMailThatWentOutSaysSoAndItsEventsActOnce) {
  SmtpTestServer server(scratch_.Path("smtp"), {});
  Send(server.Port());
  EXPECT_TRUE(delivery_.IsSending());
  RunUntilEnded();
  EXPECT_EQ(outcome_.kind, EmailDelivery::Outcome::kSent);
  EXPECT_TRUE(server.Received(1));
  EXPECT_EQ(host_.Texts(HostCall::kStatusText),
            (std::vector<std::string>{"Sending email message...", "Email sent to editor@example.com"}));
  EXPECT_EQ(host_.Texts(HostCall::kShowStatus), std::vector<std::string>{"Sending email message..."});
  EXPECT_FALSE(host_.IsStatusShown());

  // The same events once more (a late copy, or one of a send since replaced) change nothing.
  host_.ClearCalls();
  for (const auto& [code, argument] : std::vector<std::pair<int, intptr_t>>(events_)) {
    EXPECT_EQ(delivery_.OnEvent(code, argument).kind, EmailDelivery::Outcome::kNothing) << code;
  }
  EXPECT_EQ(host_.Calls().size(), 0u);
}

// A server that refuses the connection fails the mail with its reason; a send the user abandons
// posts nothing more, and the status bar says the mail did not go out either way.
TEST_F(EmailDeliveryTest, AFailedOrAbandonedSendTellsTheStatusBar) {
  {
    RefusingPort refusing;
    Send(refusing.Port());
    RunUntilEnded();
    EXPECT_EQ(outcome_.kind, EmailDelivery::Outcome::kFailed);
    EXPECT_FALSE(outcome_.errorText.empty());
    EXPECT_EQ(host_.GetStatusText(), EmailDelivery::kEmailNotSent);
    EXPECT_FALSE(host_.IsStatusShown());
  }
  {
    SilentPort silent;
    outcome_ = {};
    Send(silent.Port());
    ASSERT_TRUE(host_.Loop().RunUntil([this] { return host_.IsStatusShown(); }, 120000));
    delivery_.Abandon();
    EXPECT_FALSE(delivery_.IsSending());
    EXPECT_EQ(host_.GetStatusText(), EmailDelivery::kEmailNotSent);
    delivery_.Stop();
    (void)loop_.RunPending();
    EXPECT_EQ(outcome_.kind, EmailDelivery::Outcome::kNothing);
    EXPECT_EQ(host_.Count(HostCall::kBox), 0u);
  }
}

}  // namespace
