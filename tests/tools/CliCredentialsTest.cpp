// Runs the built kestrune-cli with the hash and digest commands and checks what it prints and
// how it exits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "credentials/LoginDigest.h"
#include "tests/support/ToolRun.h"

using namespace kestrune;

namespace {

using testsupport::KestruneCli;
using testsupport::RunTool;
using testsupport::ScratchDir;
using testsupport::ToolRun;

class CliCredentialsTest : public ::testing::Test {
 protected:
  // Puts the CLI's path in front of the arguments as argv[0] and runs it in the scratch directory
  // with `input` on standard input. `args` is taken by value, so the insert never changes the
  // caller's table.
  ToolRun Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), KestruneCli());
    return RunTool(scratch_, args, input);
  }

  // Each test gets a fresh fixture, so files written here by one test are never seen by another.
  ScratchDir scratch_{"cli-cred"};
};

// Every case must exit 0, print exactly `out` and leave standard error empty. The paired
// "Admin"/"Secret" and "ADMIN"/"secret" cases expect one digest. The last case feeds exactly 1024
// bytes, the most the next test lets through, and checks it against the library's own
// MakeLoginDigest.
TEST_F(CliCredentialsTest, PrintsHashesAndDigests) {
  const std::string file = scratch_.Write("message", "message digest");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {{"ripemd160"}, "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc\n"},
      {{"ripemd160"}, "", "9c1185a5c5e9fc54612808977ee8f548b2258d31\n"},
      {{"ripemd160", "-"}, "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc\n"},
      {{"ripemd160", file}, "ignored", "5d0689ef49d2fae572b881b123a85ffa21595f36\n"},
      {{"digest", "Admin", "Secret"}, "", "zUs3iwnsr_xMaMfzmJ52BM3XcAd\n"},
      {{"digest", "ADMIN", "secret"}, "", "zUs3iwnsr_xMaMfzmJ52BM3XcAd\n"},
      {{"digest", "operator", "Tape-Deck 7"}, "", "JYfvcrxe1vr1bmKME8_ieDnOJRm\n"},
      // Without PASSWORD: one line of standard input, its newline dropped.
      {{"digest", "Admin"}, "Secret\n", "zUs3iwnsr_xMaMfzmJ52BM3XcAd\n"},
      {{"digest", "Admin"}, "Secret", "zUs3iwnsr_xMaMfzmJ52BM3XcAd\n"},
      {{"digest", "operator"}, "Tape-Deck 7\nnot read\n", "JYfvcrxe1vr1bmKME8_ieDnOJRm\n"},
      {{"digest", "Admin"}, std::string(1024, 'p'), MakeLoginDigest("Admin", std::string(1024, 'p')) + "\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args, c.input);
    // The command name and standard error label a failure, since the cases share a loop.
    EXPECT_EQ(run.exitCode, 0) << c.args[0] << " " << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[0];
    EXPECT_EQ(run.err, "") << c.args[0];
  }
}

// Usage errors exit 2 and runtime failures exit 1. Only a substring of standard error is checked,
// and standard output must stay empty. The all-NUL case shows that NUL bytes do not end the
// password line before the length limit is reached.
TEST_F(CliCredentialsTest, BadArgumentsAndUnreadableFiles) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errContains;
    // Defaults to empty, so only the cases that name it put anything on standard input.
    std::string input = {};
  };
  const Case cases[] = {
      {{"ripemd160", "a", "b"}, 2, "usage: kestrune-cli ripemd160 [FILE]"},
      {{"digest"}, 2, "usage: kestrune-cli digest USER [PASSWORD]"},
      {{"digest", "u", "p", "extra"}, 2, "usage: kestrune-cli digest"},
      {{"ripemd160", scratch_.Path("missing")}, 1, "cannot open"},
      {{"ripemd160", scratch_.Path("")}, 1, "cannot read"},
      {{"digest", "onlyuser"}, 1, "no password given and none on standard input"},
      {{"digest", "onlyuser"}, 1, "longer than 1024 bytes", std::string(1025, 'p')},
      {{"digest", "onlyuser"}, 1, "longer than 1024 bytes", std::string(100000, '\0')},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
    EXPECT_EQ(run.out, "") << c.args.back();
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
  }
}

// Reads the terminal's side of the pseudo-terminal until `text` has appeared or the child's end
// closes it; bounded by a deadline.
std::string ReadTerminal(int master, const std::string& text, std::string& seen) {
  // A 20-second deadline bounds the test if the child hangs or never prints the expected text.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // With an empty `text` the loop ends only on end of data, an error or the deadline, which
  // collects everything the child writes.
  while (text.empty() || seen.find(text) == std::string::npos) {
    // The remaining time is recomputed on each pass, so one poll never waits past the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, int(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    seen.append(buffer, size_t(n));
  }
  // `seen` is appended to through the reference, so a second call keeps what the first one read.
  return seen;
}

TEST_F(CliCredentialsTest, PasswordTypedAtATerminalIsNotEchoed) {
  // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
  // O_CLOEXEC closes the master in the child at exec.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // grantpt and unlockpt must succeed before the child can open the terminal side.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // Copied into a string, because ptsname returns a static buffer.
  const std::string terminal = ptsname(master);
  // Built before fork, so the child does no string work between fork and exec.
  const std::string cli = KestruneCli();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new session with no controlling terminal, so the open below makes the pseudo-terminal the
    // child's controlling terminal.
    setsid();
    const int slave = open(terminal.c_str(), O_RDWR);
    // Exit codes 126 and 127 mark setup failures in the child, and the exit check below catches
    // both.
    if (slave < 0) _exit(126);
    // All three standard streams go to the terminal, so the prompt and the digest both come back
    // through the master.
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    // No PASSWORD argument, so the CLI must read it from the terminal.
    execl(cli.c_str(), "kestrune-cli", "digest", "Admin", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  // Type only once the prompt shows: echo is off by then.
  ReadTerminal(master, "Password: ", seen);
  ASSERT_NE(seen.find("Password: "), std::string::npos) << seen;
  // 7 bytes: "Secret" and the newline that ends the line.
  ASSERT_EQ(write(master, "Secret\n", 7), 7);
  // Drains everything until the child closes the terminal, which also keeps the child from
  // blocking on a full terminal before waitpid.
  ReadTerminal(master, "", seen);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  EXPECT_NE(seen.find("zUu8jnfyd_bVlMsxfE14BT6KgCl"), std::string::npos) << seen;
  // With echo on, the terminal itself would have sent the typed "Secret" back to the master.
  EXPECT_EQ(seen.find("Secret"), std::string::npos) << "the password was echoed: " << seen;
  // The terminal echoes again afterwards.
  termios settings{};
  // The settings read on the master are those of the shared terminal, so this checks that the CLI
  // turned echo back on before exiting.
  ASSERT_EQ(tcgetattr(master, &settings), 0);
  EXPECT_NE(settings.c_lflag & ECHO, 0u);
  close(master);
}

}  // namespace
