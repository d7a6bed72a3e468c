// Runs one external program and waits for it: an argument vector handed to the program as it
// stands (no shell ever sees it), an environment of its own, standard input from /dev/null, and
// standard output and error caught together. A program that outlives its time limit is killed
// together with everything it started, so a stuck tool never holds its caller for good.
//
// Any thread; each call is independent of every other.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kestrune {

struct ChildCommandResult {
  bool started = false;   // false: the program was not found or could not be started
  bool timedOut = false;  // killed after the time limit
  int exitCode = -1;      // the exit status; -1 when it did not exit on its own
  std::string output;     // standard output and error, interleaved (the first 64 KiB)

  bool Succeeded() const { return started && !timedOut && exitCode == 0; }
};

class ChildCommand {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{60000};
  static constexpr size_t kOutputLimit = 64 * 1024;

  // `environment` holds NAME=VALUE texts; it is the child's whole environment. A program name
  // without a "/" is looked up in the PATH of `environment` (not in the caller's).
  static ChildCommandResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

  // The program `name` in the folders of `path` (a PATH value): the first executable regular
  // file; empty when there is none. A name with a "/" is taken as it stands.
  static std::string FindProgram(const std::string& name, const std::string& path);

  // One line for a message: the program's name, how it ended and the last line it printed.
  static std::string Describe(const std::string& program, const ChildCommandResult& result);
};

}  // namespace kestrune
