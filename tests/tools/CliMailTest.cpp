// kestrune-cli mail: the player's Email Cue List Audio run from the command line. The sender
// comes from the settings, the SMTP server from the simulator's settings page; the mail goes
// through aiosmtpd on loopback. Failures print the error text; Ctrl+C abandons a send.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/mail/EmailTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/Ports.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/SimTestSupport.h"

namespace {

using testsupport::KestruneCli;
using testsupport::RunTool;
using testsupport::ScratchDir;

class CliMailTest : public ::testing::Test {
 protected:
  // The simulator with one segment and the settings page `pageLines`, two ports above it, and
  // the simulator options `extra`.
  void StartSimulator(const std::string& pageLines, const std::vector<std::string>& extra = {}) {
    const std::string mp3 = mp3fixture::Make("cli-mail-44k-128", 44100, 2, 6.0, "--cbr -b 128");
    ASSERT_FALSE(mp3.empty());
    std::filesystem::create_directories(scratch_.Path("archives/Studio"));
    std::filesystem::copy_file(mp3, scratch_.Path("archives/Studio/2026-12-01_09-00-00.mp3"),
                               std::filesystem::copy_options::overwrite_existing);
    scratch_.Write("users.txt", "operator:secret\n");
    scratch_.Write("page.txt", pageLines);
    const uint16_t port = testsupport::FreeLoggerPort();
    ASSERT_NE(port, 0);
    std::vector<std::string> args = {
        "--archives", scratch_.Path("archives"),           "--users",          scratch_.Path("users.txt"),
        "--listen",   "127.0.0.1:" + std::to_string(port), "--email-settings", scratch_.Path("page.txt")};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<simtest::SimProcess>(scratch_.Path(""), args, true);
    ASSERT_EQ(sim_->Port(), port);
    std::filesystem::create_directories(scratch_.Path("tmp"));
    env_ = {"XDG_CONFIG_HOME=" + scratch_.Path("config"), "TMPDIR=" + scratch_.Path("tmp")};
  }

  std::string Env() const {
    std::string prefix;
    for (const std::string& e : env_) prefix += testsupport::ShellQuote(e) + " ";
    return "env " + prefix;
  }
  testsupport::ToolRun Cli(std::vector<std::string> args) const {
    args.insert(args.begin(), KestruneCli());
    return RunTool(scratch_, args, {}, Env());
  }
  std::vector<std::string> MailArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {KestruneCli(), "mail", "--server", "127.0.0.1:" + std::to_string(sim_->Port()),
                                     "--user", "operator", "--password", "secret", "--archive", "Studio",
                                     "--dates", "2026-12-01", "2026-12-01", "--cue", "0:1000:2000"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  testsupport::ToolRun Mail(std::vector<std::string> more) const { return RunTool(scratch_, MailArgs(more), {}, Env()); }
  std::string Attachment(const std::string& name) const {
    return scratch_.Path("tmp/kestrune-" + std::to_string(::getuid()) + "/" + name);
  }

  ScratchDir scratch_{"cli-mail"};
  std::unique_ptr<simtest::SimProcess> sim_;
  std::vector<std::string> env_;
};

TEST_F(CliMailTest, MailsTheStretchesWithTheServersSettings) {
  emailtest::SmtpTestServer server(scratch_.Path("smtp"), {});
  StartSimulator("+s=127.0.0.1\n+t=" + std::to_string(server.Port()) + "\n");
  ASSERT_EQ(Cli({"settings", "set", "Email", "FromEmail", "player@example.com"}).exitCode, 0);
  const auto run = Mail({"--to", "editor@example.com", "--subject", "Morning show", "--format", "mp3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Sent\n");
  ASSERT_TRUE(server.Received(1));
  const std::string attachment = Attachment("2026_12_01_09_00_00.mp3");
  EXPECT_FALSE(testsupport::ReadBytes(attachment).empty());
  EXPECT_TRUE(testsupport::ReadBytes(server.Message(1) + "/attachment/2026_12_01_09_00_00.mp3") ==
              testsupport::ReadBytes(attachment));
  EXPECT_NE(testsupport::ReadText(server.Message(1) + "/headers.txt").find("Subject: Morning show"), std::string::npos);
  const auto list = Cli({"ap3", "list", attachment});
  EXPECT_EQ(list.exitCode, 0) << list.err;
}

TEST_F(CliMailTest, FailuresPrintWhy) {
  emailtest::RefusingPort refusing;
  StartSimulator("+s=127.0.0.1\n+t=" + std::to_string(refusing.Port()) + "\n");
  // No sender: the player would ask for one in Email Options.
  auto run = Mail({"--to", "editor@example.com"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Please fill in your name and email address in the email options dialog!"),
            std::string::npos)
      << run.err;
  // A server that refuses the connection: the mail kit's text.
  ASSERT_EQ(Cli({"settings", "set", "Email", "FromEmail", "player@example.com"}).exitCode, 0);
  run = Mail({"--to", "editor@example.com"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Sending email message...\n"), std::string::npos) << run.err;
  EXPECT_GT(run.err.size(), run.err.find("Sending email message...\n") + 25) << "no error text after it";
  // A recipient that would add parameters to RCPT TO: the box, nothing sent.
  run = Mail({"--to", "editor@example.com> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;boss@example.com"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("An email address must have exactly one @, at most 254 characters and no spaces, angle "
                         "brackets or control characters."),
            std::string::npos)
      << run.err;
  // Usage.
  EXPECT_EQ(Mail({}).exitCode, 2);
  EXPECT_EQ(Mail({"--to", "editor@example.com", "--format", "wav"}).exitCode, 2);
}

// A mail goes out only with every entry whole: an entry the server refuses is named, nothing is
// sent and no attachment is left.
TEST_F(CliMailTest, RefusedEntrySendsNothing) {
  emailtest::SmtpTestServer server(scratch_.Path("smtp"), {});
  StartSimulator("+s=127.0.0.1\n+t=" + std::to_string(server.Port()) + "\n+f=player@example.com\n",
                 {"--fault", "error-after:5"});  // the second audio request
  const auto run = Mail({"--cue", "0:3000:2000", "--to", "editor@example.com"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(
      run.err.find("Entry 2 could not be read from the server: Simulated failure (99). The email was not sent.\n"),
      std::string::npos)
      << run.err;
  const std::string folder = Attachment("");
  EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder)) << "an attachment was left";
  EXPECT_FALSE(server.Received(1));
}

TEST_F(CliMailTest, CtrlCAbandonsTheSend) {
  emailtest::SilentPort silent;
  StartSimulator("+s=127.0.0.1\n+t=" + std::to_string(silent.Port()) + "\n+f=player@example.com\n");
  testsupport::ChildProcess mail(MailArgs({"--to", "editor@example.com"}), env_);
  ASSERT_TRUE(mail.WaitForLine("Sending email message...")) << mail.Output();
  ASSERT_TRUE(mail.Signal(SIGINT));
  const std::optional<int> status = mail.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status && WIFEXITED(*status)) << mail.Output();
  EXPECT_EQ(WEXITSTATUS(*status), 130) << mail.Output();
  EXPECT_TRUE(std::filesystem::exists(Attachment("2026_12_01_09_00_00.mp3"))) << "the attachment stays";
}

// An SMTP server that falls silent after the message: the one limit ("SmtpTimeout") ends the
// send, the command ends with its error, and the connection is closed then, not after a QUIT.
TEST_F(CliMailTest, ASilentSmtpServerEndsTheMailAtTheLimit) {
  emailtest::SmtpTestServer server(scratch_.Path("smtp"), {"--silent-at", "end"});
  StartSimulator("+s=127.0.0.1\n+t=" + std::to_string(server.Port()) + "\n+f=player@example.com\n");
  ASSERT_EQ(Cli({"settings", "set", "Email", "SmtpTimeout", "1"}).exitCode, 0);
  const auto run = Mail({"--to", "editor@example.com"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Sending email message...\nNo answer from the SMTP server for 1 seconds.\n"),
            std::string::npos)
      << run.err;
  ASSERT_TRUE(server.WaitForLine("closed")) << server.Output();
  EXPECT_EQ(server.Output().find("got QUIT"), std::string::npos) << server.Output();
}

// The logger falling silent in the middle of the attachment's audio: the time-out ends the mail
// as it ends a save, and nothing is sent.
TEST_F(CliMailTest, ASilentLoggerTimesOutInTheMiddleOfTheAudio) {
  emailtest::SmtpTestServer server(scratch_.Path("smtp"), {});
  // Nine messages bring the first audio (one segment in the index).
  StartSimulator("+s=127.0.0.1\n+t=" + std::to_string(server.Port()) + "\n+f=player@example.com\n",
                 {"--fault", "stall-after:12"});
  testsupport::ChildProcess mail(MailArgs({"--to", "editor@example.com", "--timeout", "2"}), env_);
  ASSERT_TRUE(mail.WaitForLine("No answer for 2 seconds.")) << mail.Output();
  const std::optional<int> status = mail.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status && WIFEXITED(*status)) << mail.Output();
  EXPECT_EQ(WEXITSTATUS(*status), 1) << mail.Output();
  EXPECT_NE(mail.Output().find("Entry 1 of 1, "), std::string::npos) << mail.Output();
  EXPECT_FALSE(server.Received(1));
}

TEST(CliHelpTest, NamesTheExtraCaFile) {
  ScratchDir scratch("cli-help");
  const auto run = RunTool(scratch, {KestruneCli(), "--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("KESTRUNE_CA_FILE"), std::string::npos);
  EXPECT_NE(run.out.find("  mail "), std::string::npos);
  EXPECT_NE(run.out.find("  save "), std::string::npos);
}

}  // namespace
