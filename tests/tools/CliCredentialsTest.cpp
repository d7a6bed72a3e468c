// Runs the built kestrune-cli with the hash and digest commands and checks what it prints and
// how it exits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ToolRun.h"

namespace {

using testsupport::KestruneCli;
using testsupport::RunTool;
using testsupport::ScratchDir;
using testsupport::ToolRun;

class CliCredentialsTest : public ::testing::Test {
 protected:
  ToolRun Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), KestruneCli());
    return RunTool(scratch_, args, input);
  }

  ScratchDir scratch_{"cli-cred"};
};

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
      {{"digest", "Admin", "Secret"}, "", "zUu8jnfyd_bVlMsxfE14BT6KgCl\n"},
      {{"digest", "ADMIN", "secret"}, "", "zUu8jnfyd_bVlMsxfE14BT6KgCl\n"},
      {{"digest", "operator", "Tape-Deck 7"}, "", "JYfvcrxe1vr1bmKME8_ieDnOJRm\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args, c.input);
    EXPECT_EQ(run.exitCode, 0) << c.args[0] << " " << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[0];
    EXPECT_EQ(run.err, "") << c.args[0];
  }
}

TEST_F(CliCredentialsTest, BadArgumentsAndUnreadableFiles) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errContains;
  };
  const Case cases[] = {
      {{"ripemd160", "a", "b"}, 2, "usage: kestrune-cli ripemd160 [FILE]"},
      {{"digest", "onlyuser"}, 2, "usage: kestrune-cli digest USER PASSWORD"},
      {{"digest"}, 2, "usage: kestrune-cli digest"},
      {{"digest", "u", "p", "extra"}, 2, "usage: kestrune-cli digest"},
      {{"ripemd160", scratch_.Path("missing")}, 1, "cannot open"},
      {{"ripemd160", scratch_.Path("")}, 1, "cannot read"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
    EXPECT_EQ(run.out, "") << c.args.back();
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
  }
}

}  // namespace
