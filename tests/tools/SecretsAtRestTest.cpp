// A whole session with the real tools in a scratch home, the protocol log switched on: settings
// with the SMTP password and a remembered log-in, an index with its connection state saved, a
// mail over STARTTLS with AUTH. Afterwards no file the tools wrote, and nothing they printed,
// holds any of the passwords in the clear, and every file they wrote is its owner's alone.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "protocol/BinLogger.h"
#include "tests/mail/EmailTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/SimTestSupport.h"

using namespace kestrune;

namespace {

namespace fs = std::filesystem;
using testsupport::KestruneCli;
using testsupport::ReadText;
using testsupport::RunTool;
using testsupport::ScratchDir;
using testsupport::ShellQuote;
using testsupport::ToolRun;

// Distinctive, so that a hit can only be the secret itself.
constexpr const char* kLoginPassword = "Lg7qLoginSecret91x";
constexpr const char* kSmtpPassword = "Sm4zSmtpSecret27q";
constexpr const char* kRememberedPassword = "Rm2wRememberedSecret64k";

unsigned Mode(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 07777;
}

TEST(SecretsAtRestTest, NoPasswordInTheClearAndEveryFileOwnerOnly) {
  // The server's side: archives, users and the mail server live apart from the user's files.
  ScratchDir server("secrets-server");
  const std::string mp3 = mp3fixture::Make("secrets-44k-128", 44100, 2, 6.0, "--cbr -b 128");
  ASSERT_FALSE(mp3.empty());
  fs::create_directories(server.Path("archives/Studio"));
  fs::copy_file(mp3, server.Path("archives/Studio/2026-12-01_09-00-00.mp3"));
  server.Write("users.txt", std::string("operator:") + kLoginPassword + "\n");
  simtest::SimProcess sim(server.Path(""), {"--archives", server.Path("archives"), "--users", server.Path("users.txt")});
  ASSERT_NE(sim.Port(), 0);
  const emailtest::TestCertificate cert = emailtest::TestCertificate::Make(server.Path(""), "smtp");
  emailtest::SmtpTestServer smtp(server.Path("mail"), {"--cert", cert.cert, "--key", cert.key, "--require-starttls",
                                                       "--auth", std::string("mailer:") + kSmtpPassword});
  ASSERT_NE(smtp.Port(), 0);

  // The user's side: everything the tools may write lands below `user`.
  ScratchDir user("secrets-user");
  for (const char* dir : {"home", "config", "state", "tmp"}) fs::create_directories(user.Path(dir));
  const std::string env = "HOME=" + ShellQuote(user.Path("home")) +
                          " XDG_CONFIG_HOME=" + ShellQuote(user.Path("config")) +
                          " XDG_STATE_HOME=" + ShellQuote(user.Path("state")) + " TMPDIR=" + ShellQuote(user.Path("tmp")) +
                          " KESTRUNE_CA_FILE=" + ShellQuote(cert.cert) + " KESTRUNE_SOUND=null";
  // The protocol log's switch, as a user makes it.
  ASSERT_EQ(::mkdir(user.Path("state/kestrune").c_str(), 0700), 0);
  user.Write(std::string("state/kestrune/") + BinLogger::kMarkerName, "");

  std::string printed;
  const auto run = [&](std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), KestruneCli());
    const ToolRun r = RunTool(server, args, input, env);
    printed += r.out + r.err;
    return r;
  };
  const auto set = [&](const char* section, const char* key, const std::string& value) {
    const ToolRun r = run({"settings", "set", section, key, value});
    EXPECT_EQ(r.exitCode, 0) << section << " " << key << ": " << r.err;
  };
  set("Email", "SmtpServer", "127.0.0.1");
  set("Email", "SmtpPort", std::to_string(smtp.Port()));
  set("Email", "UseSSL", "1");
  set("Email", "UserName", "mailer");
  set("Email", "UserPass", kSmtpPassword);
  set("Email", "FromEmail", "player@example.com");
  set("HxCli", "SaveUsername", "1");
  set("HxCli", "Username", "operator");
  set("HxCli", "SavePassword", "1");
  set("HxCli", "Password", kRememberedPassword);
  const ToolRun shown = run({"settings", "list"});
  EXPECT_NE(shown.out.find("Email\tUserPass\t(scrambled)"), std::string::npos) << shown.out;

  // The log-in password goes in on standard input, as a user types it.
  const std::vector<std::string> source = {"--server", "127.0.0.1:" + std::to_string(sim.Port()), "--user",
                                           "operator", "--archive", "Studio", "--dates", "2026-12-01", "2026-12-01"};
  std::vector<std::string> index = {"index"};
  index.insert(index.end(), source.begin(), source.end());
  index.insert(index.end(), {"--save-state", user.Path("home/studio.apcf")});
  const ToolRun listed = run(index, std::string(kLoginPassword) + "\n");
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  ASSERT_TRUE(fs::exists(user.Path("home/studio.apcf")));

  std::vector<std::string> mail = {"mail"};
  mail.insert(mail.end(), source.begin(), source.end());
  mail.insert(mail.end(), {"--cue", "0:0:2000", "--to", "listener@example.com", "--format", "ap3"});
  const ToolRun sent = run(mail, std::string(kLoginPassword) + "\n");
  ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
  EXPECT_TRUE(smtp.Received(1)) << "the stored SMTP password opened the mail server";

  // What the tools wrote: the settings stores, the connection state, the protocol log, the
  // attachment; each only its owner's, and none with a password in it.
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(user.Path(""))) {
    const fs::path& path = entry.path();
    if (entry.is_directory()) {
      // The folders the test made itself are as the test made them.
      const bool madeByTest = path == user.Path("home") || path == user.Path("config") || path == user.Path("state") ||
                              path == user.Path("tmp");
      if (!madeByTest) {
        EXPECT_EQ(Mode(path), 0700u) << path;
      }
      continue;
    }
    files.push_back(path);
    if (path.filename() != BinLogger::kMarkerName) {
      EXPECT_EQ(Mode(path), 0600u) << path;
    }
    const std::string bytes = ReadText(path.string());
    for (const char* secret : {kLoginPassword, kSmtpPassword, kRememberedPassword}) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in the clear in " << path;
    }
  }
  const auto count = [&](const std::string& part) {
    size_t n = 0;
    for (const fs::path& f : files) n += f.string().find(part) != std::string::npos ? 1 : 0;
    return n;
  };
  EXPECT_GE(count("/config/"), 2u) << "the profile and the log-in store";
  EXPECT_GE(count("KestruneProtocolLog-"), 3u) << "index, mail and the marker";
  EXPECT_EQ(count("/tmp/kestrune-"), 1u) << "the attachment";
  for (const char* secret : {kLoginPassword, kSmtpPassword, kRememberedPassword}) {
    EXPECT_EQ(printed.find(secret), std::string::npos) << secret << " printed:\n" << printed;
  }
}

}  // namespace
