// Runs a built tool for a test with given standard input and reads back what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace testsupport {

inline std::string ShellQuote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string KestruneCli() { return KESTRUNE_BINARY_DIR "/tools/kestrune-cli"; }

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
