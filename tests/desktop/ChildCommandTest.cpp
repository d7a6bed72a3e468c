/*
 * Tests that ChildCommand::Run starts a program directly with exactly the argument list and
 * environment it is given, gathers standard output and standard error into one output string with
 * the exit status, and reports programs it cannot start, oversized output and timeouts through
 * ChildCommandResult and Describe. The tests run real system tools found through the PATH they
 * pass, so those tools must exist under /usr/bin or /bin.
 */
#include "desktop/ChildCommand.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/Wait.h"

using namespace kestrune;

namespace {

// Shared minimal environment; its PATH is what lets the bare names printf, sh and head be found.
const std::vector<std::string> kEnvironment = {"PATH=/usr/bin:/bin", "LANG=C"};

TEST(ChildCommand, HandsEveryArgumentOverAsItStands) {
  // What a shell would expand, split or run stays one argument each.
  const ChildCommandResult result =
      ChildCommand::Run({"printf", "%s|", "a b", "$(id)", "; true", "'", "*", "\"x\""}, kEnvironment);
  ASSERT_TRUE(result.Succeeded());
  // printf repeats "%s|" once per remaining argument, so the six arguments give six pieces; any
  // shell splitting or expansion would change their count or text.
  EXPECT_EQ(result.output, "a b|$(id)|; true|'|*|\"x\"|");
}

TEST(ChildCommand, TheEnvironmentGivenIsTheWholeEnvironment) {
  const ChildCommandResult result = ChildCommand::Run({"env"}, {"PATH=/usr/bin:/bin", "ONLY=this"});
  ASSERT_TRUE(result.Succeeded());
  // env prints only what it received, so any inherited variable would appear as an extra line.
  EXPECT_EQ(result.output, "PATH=/usr/bin:/bin\nONLY=this\n");
}

TEST(ChildCommand, CatchesBothOutputsAndTheExitStatus) {
  const ChildCommandResult result =
      ChildCommand::Run({"sh", "-c", "echo out; echo err >&2; read line; echo \"[$line]\"; exit 3"}, kEnvironment);
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 3);
  // Standard input is empty, never the caller's.
  EXPECT_EQ(result.output, "out\nerr\n[]\n");
  EXPECT_FALSE(result.Succeeded());
  // Here Describe shows only the last output line in parentheses, not the whole output.
  EXPECT_EQ(ChildCommand::Describe("sh", result), "sh: exit status 3 ([])");
}

TEST(ChildCommand, LooksProgramsUpInTheGivenPath) {
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{"PATH=/nonexistent"}, std::vector<std::string>{}}) {
    const ChildCommandResult result = ChildCommand::Run({"true"}, environment);
    // A PATH that does not hold the program, or no PATH at all, leaves a bare name unresolved; an
    // absolute path still runs with an empty environment.
    EXPECT_FALSE(result.started);
    EXPECT_EQ(ChildCommand::Describe("true", result), "true: not found or could not be started");
  }
  EXPECT_FALSE(ChildCommand::Run({"kestrune-no-such-program"}, kEnvironment).started);
  EXPECT_FALSE(ChildCommand::Run({}, kEnvironment).started);
  EXPECT_TRUE(ChildCommand::Run({"/bin/true"}, {}).Succeeded());
  EXPECT_EQ(ChildCommand::FindProgram("sh", "/nonexistent:/bin"), "/bin/sh");
  // A folder is not a program.
  EXPECT_EQ(ChildCommand::FindProgram("bin", "/usr:/"), "");
}

TEST(ChildCommand, KeepsTheFirstPartOfAFloodAndNeverBlocksTheChild) {
  const ChildCommandResult result = ChildCommand::Run({"head", "-c", "1000000", "/dev/zero"}, kEnvironment);
  EXPECT_TRUE(result.Succeeded());
  // head writes a million bytes but the result is cut to kOutputLimit and still succeeds, so the
  // pipe went on being drained past the limit.
  EXPECT_EQ(result.output.size(), ChildCommand::kOutputLimit);
}

TEST(ChildCommand, KillsAProgramPastItsTimeWithWhatItStarted) {
  const ChildCommandResult result =
      ChildCommand::Run({"sh", "-c", "sleep 60 & echo $!; wait"}, kEnvironment, std::chrono::milliseconds(300));
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_EQ(ChildCommand::Describe("sh", result).rfind("sh: did not finish in time", 0), 0u);
  std::string sleeper = result.output;
  while (!sleeper.empty() && sleeper.back() == '\n') sleeper.pop_back();
  ASSERT_FALSE(sleeper.empty());
  // The grandchild got the same kill: it is gone, or a zombie waiting for its new parent.
  const pid_t pid = std::stoi(sleeper);
  // ProcessState gives 0 for a vanished process; 'Z' also counts, since the killed sleep may
  // linger unreaped after being reparented.
  const auto gone = [&] { return testsupport::ProcessState(pid) == 0 || testsupport::ProcessState(pid) == 'Z'; };
  EXPECT_TRUE(testsupport::WaitUntil(gone, std::chrono::seconds(10)))
      << "sleep " << sleeper << " is in state " << testsupport::ProcessState(pid);
}

TEST(ChildCommand, EndsWithTheChildEvenWhenItsHelperHoldsTheOutput) {
  // Without wait the shell exits at once while the background sleep keeps the output pipe open, so
  // Run has to end with sh rather than with the pipe.
  const ChildCommandResult result = ChildCommand::Run({"sh", "-c", "sleep 60 & echo $!"}, kEnvironment);
  EXPECT_TRUE(result.Succeeded());
  std::string sleeper = result.output;
  while (!sleeper.empty() && sleeper.back() == '\n') sleeper.pop_back();
  // The leftover sleep is killed so it does not outlive the test.
  ASSERT_FALSE(sleeper.empty());
  ::kill(std::stoi(sleeper), SIGKILL);
}

}  // namespace
