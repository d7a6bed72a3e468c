// Shared by the tests that run the built tools: a scratch folder that goes away with the test,
// and a way to run a command with given standard input and read back what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

inline std::string ShellQuote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string KestruneCli() { return KESTRUNE_BINARY_DIR "/tools/kestrune-cli"; }

// A folder of its own for the running test (named after the process and the test), removed
// when the test ends.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (prefix + "-" + std::to_string(::getpid()) + "-" + (info ? info->name() : "x"));
    std::filesystem::create_directories(dir_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return Path(name);
  }

 private:
  std::filesystem::path dir_;
};

struct ToolRun {
  int exitCode = -1;  // -1 when the command did not exit normally
  std::string out;
  std::string err;
};

// Runs `argv` (each word quoted) with `input` on standard input and `envPrefix` (for example
// "TZ=UTC") in front; standard output and error are caught in files of `scratch`.
inline ToolRun RunTool(const ScratchDir& scratch, const std::vector<std::string>& argv,
                       const std::string& input = {}, const std::string& envPrefix = {}) {
  const std::string in = scratch.Write("tool-stdin", input);
  std::string command = envPrefix;
  for (const std::string& arg : argv) command += " " + ShellQuote(arg);
  command += " <" + ShellQuote(in) + " >" + ShellQuote(scratch.Path("tool-stdout")) + " 2>" +
             ShellQuote(scratch.Path("tool-stderr"));
  const int status = std::system(command.c_str());
  ToolRun run;
  if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = ReadText(scratch.Path("tool-stdout"));
  run.err = ReadText(scratch.Path("tool-stderr"));
  return run;
}

}  // namespace testsupport
