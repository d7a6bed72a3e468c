// Runs the built kestrune-cli with the hash and digest commands and checks what it prints and
// how it exits.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CliCredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("cli-cred-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  CliRun Run(const std::vector<std::string>& args, const std::string& input = "") {
    const std::string in = Write("stdin", input);
    std::string command = Quote(KESTRUNE_BINARY_DIR "/tools/kestrune-cli");
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " <" + Quote(in) + " >" + Quote((dir_ / "out").string()) + " 2>" +
               Quote((dir_ / "err").string());
    const int status = std::system(command.c_str());
    CliRun run;
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = ReadAll(dir_ / "out");
    run.err = ReadAll(dir_ / "err");
    return run;
  }

  std::filesystem::path dir_;
};

TEST_F(CliCredentialsTest, PrintsHashesAndDigests) {
  const std::string file = Write("message", "message digest");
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
    const CliRun run = Run(c.args, c.input);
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
      {{"ripemd160", (dir_ / "missing").string()}, 1, "cannot open"},
      {{"ripemd160", dir_.string()}, 1, "cannot read"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
    EXPECT_EQ(run.out, "") << c.args.back();
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
  }
}

}  // namespace
